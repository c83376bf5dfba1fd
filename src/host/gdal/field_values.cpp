#include "host/gdal/field_values.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

#include "host/host_error.h"

namespace host::gdal {
namespace {

namespace chr = std::chrono;

constexpr chr::sys_days kOleEpoch = chr::sys_days{chr::year{1899} / 12 / 30};
constexpr std::int64_t kMsPerDay = 86'400'000;

[[noreturn]] void overflow(const OGRFieldDefn& field) {
    throw HostError(err::kOverflow, "Quorvane.Host",
                    std::string("Overflow: the value does not fit field ") + field.GetNameRef());
}

void writeDate(OGRFeature& feature, int i, const Variant& value) {
    if (const auto* text = std::get_if<std::string>(&value.value())) {
        OGRField parsed;
        if (!OGRParseDate(text->c_str(), &parsed, 0)) {
            raiseTypeMismatch("\"" + *text + "\" is no date for field " +
                              feature.GetFieldDefnRef(i)->GetNameRef());
        }
        feature.SetField(i, &parsed);
        return;
    }
    const DateParts d = dateParts(value.toDouble());
    feature.SetField(i, d.year, d.month, d.day, d.hour, d.minute, static_cast<float>(d.second));
}

}  // namespace

double oleDate(int year, int month, int day, int hour, int minute, double second) {
    const chr::sys_days date{chr::year{year} / month / day};
    const double days = static_cast<double>((date - kOleEpoch).count());
    const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before the epoch the fraction still counts forward from midnight: -1.25 is 29 Dec, 06:00.
    return days >= 0 ? days + time : days - time;
}

DateParts dateParts(double serial) {
    double whole = std::trunc(serial);
    std::int64_t ms = std::llround(std::fabs(serial - whole) * kMsPerDay);
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        whole += serial >= 0 ? 1 : -1;
    }
    const chr::year_month_day ymd{kOleEpoch + chr::days{static_cast<std::int64_t>(whole)}};
    DateParts parts;
    parts.year = static_cast<int>(ymd.year());
    parts.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    parts.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    parts.hour = static_cast<int>(ms / 3'600'000);
    parts.minute = static_cast<int>(ms / 60'000 % 60);
    parts.second = static_cast<double>(ms % 60'000) / 1000.0;
    return parts;
}

Variant readAttribute(const OGRFeature& feature, int i) {
    if (!feature.IsFieldSetAndNotNull(i)) return Variant::null();
    const OGRFieldDefn& field = *feature.GetFieldDefnRef(i);
    switch (field.GetType()) {
        case OFTInteger: {
            const int v = feature.GetFieldAsInteger(i);
            if (field.GetSubType() == OFSTInt16) return Variant(static_cast<std::int16_t>(v));
            return Variant(static_cast<std::int32_t>(v));
        }
        case OFTInteger64:
            return Variant(static_cast<double>(feature.GetFieldAsInteger64(i)));
        case OFTReal: {
            const double v = feature.GetFieldAsDouble(i);
            if (field.GetSubType() == OFSTFloat32) return Variant(static_cast<float>(v));
            return Variant(v);
        }
        case OFTDate:
        case OFTTime:
        case OFTDateTime: {
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, tz = 0;
            float s = 0;
            feature.GetFieldAsDateTime(i, &y, &mo, &d, &h, &mi, &s, &tz);
            if (field.GetType() == OFTTime) y = 1899, mo = 12, d = 30;
            return Variant(Date{oleDate(y, mo, d, h, mi, s)});
        }
        case OFTBinary: {
            int n = 0;
            const GByte* bytes = feature.GetFieldAsBinary(i, &n);
            return Variant(
                std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n)));
        }
        default:
            return Variant(std::string(feature.GetFieldAsString(i)));
    }
}

void writeAttribute(OGRFeature& feature, int i, const Variant& value) {
    const OGRFieldDefn& field = *feature.GetFieldDefnRef(i);
    if (value.isNull()) {
        if (!field.IsNullable()) {
            throw HostError(
                err::kInvalidUseOfNull, "Quorvane.Host",
                std::string("Invalid use of Null: field ") + field.GetNameRef() + " takes no null");
        }
        feature.SetFieldNull(i);
        return;
    }
    switch (field.GetType()) {
        case OFTInteger: {
            const std::int32_t v = value.toLong();
            if (field.GetSubType() == OFSTInt16 && (v < std::numeric_limits<std::int16_t>::min() ||
                                                    v > std::numeric_limits<std::int16_t>::max())) {
                overflow(field);
            }
            feature.SetField(i, static_cast<int>(v));
            return;
        }
        case OFTInteger64: {
            const double v = std::nearbyint(value.toDouble());
            if (!(v >= -9.2233720368547758e18 && v < 9.2233720368547758e18)) overflow(field);
            feature.SetField(i, static_cast<GIntBig>(v));
            return;
        }
        case OFTReal:
            feature.SetField(i, value.toDouble());
            return;
        case OFTDate:
        case OFTTime:
        case OFTDateTime:
            writeDate(feature, i, value);
            return;
        case OFTBinary: {
            const auto* bytes = std::get_if<std::string>(&value.value());
            if (!bytes) {
                raiseTypeMismatch(std::string("field ") + field.GetNameRef() +
                                  " takes binary data as text only");
            }
            feature.SetField(i, static_cast<int>(bytes->size()), bytes->data());
            return;
        }
        default:
            feature.SetField(i, value.toText().c_str());
            return;
    }
}

}  // namespace host::gdal
