#include "host/gdal/field_values.h"

#include <ogr_api.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>

#include "host/gdal/dbf_number.h"
#include "host/host_error.h"
#include "host/shown_text.h"

namespace host::gdal {
namespace {

namespace chr = std::chrono;

constexpr chr::sys_days kOleEpoch = chr::sys_days{chr::year{1899} / 12 / 30};
constexpr std::int64_t kMsPerDay = 86'400'000;
// The longest text a dBASE character field holds, in bytes.
constexpr std::size_t kMaxDbfText = 254;
// Serial numbers of 0001-01-01 and of the last moment of 9999-12-31: a dBASE date's years.
constexpr double kFirstDbfSerial = -693593, kEndDbfSerial = 2958466;
// Well beyond any calendar date, so that the conversion to days cannot overflow.
constexpr double kMaxSerial = 1e8;

std::string fieldName(const OGRFieldDefn& field) { return field.GetNameRef(); }

[[noreturn]] void overflow(const OGRFieldDefn& field, const Variant& value,
                           const std::string& why = "") {
    throw HostError(err::kOverflow, "Quorvane.Host",
                    "Overflow: the value " + shownValue(value) + " does not fit field " +
                        fieldName(field) + (why.empty() ? "" : " (" + why + ")"));
}

[[noreturn]] void invalid(const OGRFieldDefn& field, const Variant& value, const std::string& why) {
    throw HostError(err::kInvalidArgument, "Quorvane.Host",
                    "Invalid procedure call or argument: the value " + shownValue(value) +
                        " cannot be written to field " + fieldName(field) + ": " + why);
}

// The length of the UTF-8 sequence that starts at `s`, or 0 when none valid starts there.
std::size_t utf8Length(const unsigned char* s, std::size_t left) {
    return host::decodeUtf8(std::string_view(reinterpret_cast<const char*>(s), left), 0).second;
}

// The longest start of valid UTF-8 text of at most `bytes` bytes.
std::size_t characterBoundary(const std::string& text, std::size_t bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = utf8Length(s + i, text.size() - i);
        if (n == 0 || i + n > bytes) break;
        i += n;
    }
    return i;
}

std::string shownDate(double serial) {
    if (!std::isfinite(serial) || std::fabs(serial) > kMaxSerial) {
        char buf[64];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, serial);
        return "date " + std::string(buf, p);
    }
    const DateParts d = dateParts(serial);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    std::string out = buf;
    if (d.hour || d.minute || d.second != 0) {
        std::snprintf(buf, sizeof buf, " %02d:%02d:%06.3f", d.hour, d.minute, d.second);
        out += buf;
    }
    return out;
}

// The rule for a real `v` going into a real field: fails where no text of the field's width
// holds it; what the format does to it otherwise.
FormatLimit realRule(const OGRFieldDefn& field, const Variant& value, double v, bool dbf) {
    if (!dbf) return FormatLimit::None;
    const int width = field.GetWidth();
    const int decimals = std::max(0, field.GetPrecision());
    const bool float32 = std::holds_alternative<float>(value.value());
    switch (dbfRealFit(v, width, decimals, float32)) {
        case DbfReal::Fit::Exact:
            return FormatLimit::None;
        case DbfReal::Fit::Rounded:
            return FormatLimit::Rounded;
        case DbfReal::Fit::RoundedToZero:
            return FormatLimit::RoundedToZero;
        case DbfReal::Fit::TooWide:
            break;
    }
    char text[kRealTextRoom];
    const DbfReal real = dbfRealText(text, v, width, decimals, float32);
    overflow(field, value,
             std::to_string(width) + " characters with " + std::to_string(decimals) +
                 " decimals; it needs " + std::to_string(real.length) + " characters");
}

FormatLimit writeReal(OGRFeature& feature, int i, const OGRFieldDefn& field, const Variant& value,
                      bool dbf) {
    const double v = value.toDouble();
    const FormatLimit limit = realRule(field, value, v, dbf);
    feature.SetField(i, v);
    return limit;
}

FormatLimit writeText(OGRFeature& feature, int i, const Variant& value, bool dbf) {
    const OGRFieldDefn& field = *feature.GetFieldDefnRef(i);
    std::string text = value.toText();
    // OGR takes text as a C string: what follows a NUL would be lost.
    if (text.find('\0') != std::string::npos) invalid(field, value, "it holds a NUL character");
    FormatLimit limit = FormatLimit::None;
    if (dbf) {
        // The shapefile says its text is UTF-8 (.cpg): other bytes would be read as something
        // else.
        const std::size_t bad = firstInvalidUtf8(text);
        if (bad != std::string::npos) {
            invalid(field, value,
                    "it is not UTF-8 text (byte " + std::to_string(bad + 1) +
                        "), and the shapefile's text is UTF-8; " + kNameTheEncoding);
        }
        if (text.size() > kMaxDbfText) {
            text.resize(characterBoundary(text, kMaxDbfText));
            limit = FormatLimit::TextCut;
        } else if (text.empty()) {
            // A dBASE text is padded with blanks: readers take an empty one for no value and
            // drop the blanks a text begins or ends in.
            limit = FormatLimit::EmptyTextReadAsNull;
        } else if (text.back() == ' ' || text.front() == ' ') {
            limit = FormatLimit::EdgeBlanksDropped;
        }
    }
    feature.SetField(i, text.c_str());
    return limit;
}

FormatLimit writeDate(OGRFeature& feature, int i, const Variant& value, bool dbf) {
    const OGRFieldDefn& field = *feature.GetFieldDefnRef(i);
    const bool dateOnly = field.GetType() == OFTDate;
    if (const auto* text = std::get_if<std::string>(&value.value())) {
        OGRField parsed;
        if (text->find('\0') != std::string::npos || !OGRParseDate(text->c_str(), &parsed, 0)) {
            raiseTypeMismatch(shownValue(value) + " is no date for field " + fieldName(field));
        }
        if (dbf && (parsed.Date.Year < 1 || parsed.Date.Year > 9999)) {
            overflow(field, value, "a dBASE date holds the years 1 to 9999");
        }
        feature.SetField(i, &parsed);
        const bool hasTime =
            parsed.Date.Hour != 0 || parsed.Date.Minute != 0 || parsed.Date.Second != 0;
        return dbf && dateOnly && hasTime ? FormatLimit::TimeDropped : FormatLimit::None;
    }
    const double serial = value.toDouble();
    if (!std::isfinite(serial) || std::fabs(serial) > kMaxSerial) {
        overflow(field, value, "no calendar date");
    }
    if (dbf && (serial < kFirstDbfSerial || serial >= kEndDbfSerial)) {
        overflow(field, value, "a dBASE date holds the years 1 to 9999");
    }
    const DateParts d = dateParts(serial);
    feature.SetField(i, d.year, d.month, d.day, d.hour, d.minute, static_cast<float>(d.second));
    const bool hasTime = d.hour != 0 || d.minute != 0 || d.second != 0;
    return dbf && dateOnly && hasTime ? FormatLimit::TimeDropped : FormatLimit::None;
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

std::size_t firstInvalidUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8Length(s + i, text.size() - i);
        if (n == 0) return i;
        i += n;
    }
    return std::string::npos;
}

std::string shownValue(const Variant& value) {
    if (value.isNull()) return "Null";
    if (value.isEmpty()) return "Empty";
    if (const auto* text = std::get_if<std::string>(&value.value()))
        return host::quotedStart(*text);
    if (const auto* date = std::get_if<Date>(&value.value())) return shownDate(date->serial);
    return value.toText();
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
            return Variant(static_cast<std::int64_t>(feature.GetFieldAsInteger64(i)));
        case OFTReal: {
            const double v = feature.GetFieldAsDouble(i);
            if (field.GetSubType() == OFSTFloat32) return Variant(static_cast<float>(v));
            return Variant(v);
        }
        case OFTDate:
        case OFTDateTime: {
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, tz = 0;
            float s = 0;
            feature.GetFieldAsDateTime(i, &y, &mo, &d, &h, &mi, &s, &tz);
            return Variant(Date{oleDate(y, mo, d, h, mi, s)});
        }
        case OFTBinary: {
            int n = 0;
            const GByte* bytes = feature.GetFieldAsBinary(i, &n);
            return Variant(
                std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n)));
        }
        default:
            // A time of day among them: as a date it would be 1899-12-30 in a dBASE date field.
            return Variant(std::string(feature.GetFieldAsString(i)));
    }
}

std::optional<FormatLimit> writeInPlace(OGRFeature& feature, int i, const OGRFieldDefn& field,
                                        const Variant& value, bool dbf) {
    if (field.GetSubType() != OFSTNone) return std::nullopt;
    const auto* real = std::get_if<double>(&value.value());
    const auto* integer = std::get_if<std::int32_t>(&value.value());
    if (!(real && field.GetType() == OFTReal) && !(integer && field.GetType() == OFTInteger))
        return std::nullopt;
    OGRField& raw = *feature.GetRawFieldRef(i);
    if (OGR_RawField_IsUnset(&raw) || OGR_RawField_IsNull(&raw)) return std::nullopt;
    if (integer) {
        feature.SetFieldSameTypeUnsafe(i, static_cast<int>(*integer));
        return FormatLimit::None;
    }
    const FormatLimit limit = realRule(field, value, *real, dbf);
    raw.Real = *real;
    return limit;
}

FormatLimit writeAttribute(OGRFeature& feature, int i, const Variant& value, bool dbf) {
    return writeAttribute(feature, i, *feature.GetFieldDefnRef(i), value, dbf);
}

FormatLimit writeAttribute(OGRFeature& feature, int i, const OGRFieldDefn& field,
                           const Variant& value, bool dbf) {
    if (value.isNull()) {
        if (!field.IsNullable()) {
            throw HostError(err::kInvalidUseOfNull, "Quorvane.Host",
                            "Invalid use of Null: field " + fieldName(field) + " takes no null");
        }
        feature.SetFieldNull(i);
        return FormatLimit::None;
    }
    try {
        switch (field.GetType()) {
            case OFTInteger: {
                const auto* plain = std::get_if<std::int32_t>(&value.value());
                const std::int32_t v = plain ? *plain : value.toLong();
                if (field.GetSubType() == OFSTInt16 &&
                    (v < std::numeric_limits<std::int16_t>::min() ||
                     v > std::numeric_limits<std::int16_t>::max())) {
                    overflow(field, value, "a 16-bit integer");
                }
                feature.SetField(i, static_cast<int>(v));
                return FormatLimit::None;
            }
            case OFTInteger64:
                feature.SetField(i, static_cast<GIntBig>(value.toLongLong()));
                return FormatLimit::None;
            case OFTReal:
                return writeReal(feature, i, field, value, dbf);
            case OFTDate:
            case OFTTime:
            case OFTDateTime:
                return writeDate(feature, i, value, dbf);
            case OFTBinary: {
                const auto* bytes = std::get_if<std::string>(&value.value());
                if (!bytes) {
                    raiseTypeMismatch("field " + fieldName(field) +
                                      " takes binary data as text only");
                }
                feature.SetField(i, static_cast<int>(bytes->size()), bytes->data());
                return FormatLimit::None;
            }
            default:
                return writeText(feature, i, value, dbf);
        }
    } catch (const HostError& e) {
        // The standard conversions know neither the field nor the value: name both.
        if (e.number() == err::kOverflow && e.description() == "Overflow") {
            overflow(field, value,
                     field.GetType() == OFTInteger64 ? "a 64-bit integer" : "a 32-bit integer");
        }
        if (e.number() == err::kTypeMismatch &&
            e.description().find("field " + fieldName(field)) == std::string::npos) {
            throw HostError(e.number(), e.source(),
                            e.description() + " for field " + fieldName(field));
        }
        throw;
    }
}

}  // namespace host::gdal
