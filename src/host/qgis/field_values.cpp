/*
 * Turns one QGIS attribute value into a host Variant. The value is first brought to its field's
 * type where it converts, and the type it then has picks the form of the Variant. Dates go through
 * oleDate(), and types without a case of their own become text.
 */
#include "host/qgis/field_values.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "host/qgis/text.h"

namespace host::qgis {
namespace {

constexpr double kMsPerDay = 86400000.0;

// Days since 1899-12-30, the time of day as the fraction (of the absolute value, as OLE dates
// count before 1899 too).
double oleDate(const QDate& date, const QTime& time) {
    // Whole days between the two dates: 1900-01-01 gives 2.
    const double days = static_cast<double>(date.toJulianDay() - QDate(1899, 12, 30).toJulianDay());
    const double fraction = time.isValid() ? time.msecsSinceStartOfDay() / kMsPerDay : 0.0;
    // Before day zero the time is subtracted: 06:00 on 1899-12-29 is day -1 with fraction 0.25 and
    // gives -1.25, not -0.75.
    return days >= 0 ? days + fraction : days - fraction;
}

}  // namespace

Variant hostValue(const QVariant& given, QVariant::Type fieldType) {
    if (given.isNull() || !given.isValid()) return Variant::null();
    QVariant value = given;
    if (fieldType != QVariant::Invalid && value.type() != fieldType) {
        QVariant converted = given;
        // A failed convert() clears the variant it is called on, so it works on a copy: "abc" in
        // an integer field stays text.
        if (converted.convert(static_cast<int>(fieldType))) value = converted;
    }
    switch (value.type()) {
        case QVariant::Bool:
            return Variant(static_cast<std::int32_t>(value.toBool() ? 1 : 0));
        case QVariant::Int:
            return Variant(static_cast<std::int32_t>(value.toInt()));
        case QVariant::UInt:
        case QVariant::LongLong:
            return Variant(static_cast<std::int64_t>(value.toLongLong()));
        case QVariant::ULongLong:
            // Beyond a 64-bit signed integer only a double holds the number.
            if (value.toULongLong() > static_cast<qulonglong>(INT64_MAX))
                return Variant(value.toDouble());
            return Variant(static_cast<std::int64_t>(value.toLongLong()));
        case QVariant::Double:
            return Variant(value.toDouble());
        case QVariant::Date:
            return Variant(Date{oleDate(value.toDate(), QTime())});
        case QVariant::DateTime: {
            const QDateTime dt = value.toDateTime();
            return Variant(Date{oleDate(dt.date(), dt.time())});
        }
        case QVariant::Time: {
            const QTime t = value.toTime();
            // Milliseconds are written only when there are some, as in "18:30:00.250".
            return Variant(utf8(t.toString(t.msec() ? "HH:mm:ss.zzz" : "HH:mm:ss")));
        }
        case QVariant::ByteArray: {
            const QByteArray bytes = value.toByteArray();
            // The explicit size keeps zero bytes within the data, where a plain C string would
            // end.
            return Variant(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        }
        default:
            return Variant(utf8(value.toString()));
    }
}

}  // namespace host::qgis
