/*
 * Converts values between the host's Variants and the fields of OGR features or dBASE records.
 * Reading goes through readAttribute; writing goes through writeAttribute into a feature, with
 * writeInPlace as a short path that declines what it cannot take, or through writeDbfValue into a
 * plain record value. Both ways of writing use the same rules for reals, texts and dates, which
 * throw for a value that cannot be held and return a FormatLimit for one the format will alter.
 * Dates pass between the two sides as day serials or calendar parts.
 */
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

#include "host/host_error.h"
#include "host/shapefile/dbf_number.h"
#include "host/shown_text.h"

namespace host::gdal {
namespace {

namespace chr = std::chrono;

// Day 0 of the serials: 1 is 1899-12-31 and 2 is 1900-01-01.
constexpr chr::sys_days kOleEpoch = chr::sys_days{chr::year{1899} / 12 / 30};
constexpr std::int64_t kMsPerDay = 86'400'000;
// The longest text a dBASE character field holds, in bytes.
constexpr std::size_t kMaxDbfText = 254;
// Serial numbers of 0001-01-01 and of the last moment of 9999-12-31: a dBASE date's years.
constexpr double kFirstDbfSerial = -693593, kEndDbfSerial = 2958466;
// Well beyond any calendar date, so that the conversion to days cannot overflow.
constexpr double kMaxSerial = 1e8;

std::string fieldName(const OGRFieldDefn& field) { return field.GetNameRef(); }

// The description goes on after the word Overflow, by which naming tells this error from the bare
// one of a standard conversion and lets it pass.
[[noreturn]] void overflow(const std::string& name, const Variant& value,
                           const std::string& why = "") {
    throw HostError(err::kOverflow, "Quorvane.Host",
                    "Overflow: the value " + shownValue(value) + " does not fit field " + name +
                        (why.empty() ? "" : " (" + why + ")"));
}

[[noreturn]] void invalid(const std::string& name, const Variant& value, const std::string& why) {
    throw HostError(err::kInvalidArgument, "Quorvane.Host",
                    "Invalid procedure call or argument: the value " + shownValue(value) +
                        " cannot be written to field " + name + ": " + why);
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
        // Stops ahead of a character that would cross the limit. With 253 ASCII bytes followed by
        // a two-byte character and a limit of 254, 253 + 2 is too many and the result is 253.
        if (n == 0 || i + n > bytes) break;
        i += n;
    }
    return i;
}

std::string shownDate(double serial) {
    // dateParts casts the serial to whole days, so one that is not finite or is far too large is
    // shown as a bare number instead.
    if (!std::isfinite(serial) || std::fabs(serial) > kMaxSerial) {
        char buf[64];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, serial);
        return "date " + std::string(buf, p);
    }
    const DateParts d = dateParts(serial);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    std::string out = buf;
    // The time appears when there is one: 1.25 is shown as 1899-12-31 06:00:00.000, and 1 as the
    // date alone.
    if (d.hour || d.minute || d.second != 0) {
        std::snprintf(buf, sizeof buf, " %02d:%02d:%06.3f", d.hour, d.minute, d.second);
        out += buf;
    }
    return out;
}

// The rule for a real `v` going into a real field of `width` and `decimals`: fails where no text
// of the field's width holds it; what the format does to it otherwise.
FormatLimit realRule(const std::string& name, int width, int decimals, const Variant& value,
                     double v) {
    decimals = std::max(0, decimals);
    // Taken from the value and not from the field; writeDbfValue accounts for the difference in
    // realFits.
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
    // Only a value that is too wide gets this far; its text is formed to tell the user how many
    // characters it needs.
    char text[kRealTextRoom];
    const DbfReal real = dbfRealText(text, v, width, decimals, float32);
    overflow(name, value,
             std::to_string(width) + " characters with " + std::to_string(decimals) +
                 " decimals; it needs " + std::to_string(real.length) + " characters");
}

FormatLimit realRule(const OGRFieldDefn& field, const Variant& value, double v, bool dbf) {
    // The width and decimals of the definition bind a dBASE field, which stores numbers as text;
    // for other formats no limit is reported.
    if (!dbf) return FormatLimit::None;
    return realRule(fieldName(field), field.GetWidth(), field.GetPrecision(), value, v);
}

// The rules for text: no NUL (a C string would lose what follows it), and for a dBASE field
// UTF-8 (the shapefile says its text is, in its .cpg), cut at 254 bytes.
FormatLimit textRule(const std::string& name, const Variant& value, std::string& text, bool dbf) {
    if (text.find('\0') != std::string::npos) invalid(name, value, "it holds a NUL character");
    if (!dbf) return FormatLimit::None;
    // Comes before the cut, because characterBoundary stops at the first invalid sequence and
    // would silently drop the rest of the text. The position is reported counting from 1.
    const std::size_t bad = firstInvalidUtf8(text);
    if (bad != std::string::npos) {
        invalid(name, value,
                "it is not UTF-8 text (byte " + std::to_string(bad + 1) +
                    "), and the shapefile's text is UTF-8; " + kNameTheEncoding);
    }
    if (text.size() > kMaxDbfText) {
        // Shortens the caller's string, so what is written afterwards is the cut text. A cut text
        // reports the cut alone, even if it also begins with a blank.
        text.resize(characterBoundary(text, kMaxDbfText));
        return FormatLimit::TextCut;
    }
    // A dBASE text is padded with blanks: readers take an empty one for no value and drop the
    // blanks a text begins or ends in.
    if (text.empty()) return FormatLimit::EmptyTextReadAsNull;
    // front and back need the test for an empty text above.
    if (text.back() == ' ' || text.front() == ' ') return FormatLimit::EdgeBlanksDropped;
    return FormatLimit::None;
}

// A date from a text OGR reads as one, or from a serial number; for a dBASE field of the years 1
// to 9999. `parsed` gets the text's date as OGR read it. Whether it has a time of day.
bool dateRule(const std::string& name, const Variant& value, bool dbf, DateParts& parts,
              OGRField* parsed) {
    if (const auto* text = std::get_if<std::string>(&value.value())) {
        OGRField read;
        // A NUL is refused first, since OGR would parse the part before it and ignore the rest.
        if (text->find('\0') != std::string::npos || !OGRParseDate(text->c_str(), &read, 0)) {
            // The message names the field already, so naming does not add it a second time.
            raiseTypeMismatch(shownValue(value) + " is no date for field " + name);
        }
        if (dbf && (read.Date.Year < 1 || read.Date.Year > 9999)) {
            overflow(name, value, "a dBASE date holds the years 1 to 9999");
        }
        // Only writeDate asks for this; writeDbfValue passes null and uses the parts.
        if (parsed) *parsed = read;
        parts = {read.Date.Year, read.Date.Month,  read.Date.Day,
                 read.Date.Hour, read.Date.Minute, read.Date.Second};
        return read.Date.Hour != 0 || read.Date.Minute != 0 || read.Date.Second != 0;
    }
    const double serial = value.toDouble();
    // Keeps the cast to days inside dateParts within range.
    if (!std::isfinite(serial) || std::fabs(serial) > kMaxSerial) {
        overflow(name, value, "no calendar date");
    }
    if (dbf && (serial < kFirstDbfSerial || serial >= kEndDbfSerial)) {
        overflow(name, value, "a dBASE date holds the years 1 to 9999");
    }
    parts = dateParts(serial);
    return parts.hour != 0 || parts.minute != 0 || parts.second != 0;
}

// Runs a conversion into field `name`, naming the field and the value where the standard
// conversions, which know neither, fail.
template <class Convert>
FormatLimit naming(const std::string& name, bool int64, const Variant& value, Convert convert) {
    try {
        return convert();
    } catch (const HostError& e) {
        // The bare description marks an error from a Variant conversion, which is replaced by one
        // with the field, the value and the size of integer that was wanted.
        if (e.number() == err::kOverflow && e.description() == "Overflow")
            overflow(name, value, int64 ? "a 64-bit integer" : "a 32-bit integer");
        // A mismatch raised in here may name the field already; the name is added where it is
        // absent.
        if (e.number() == err::kTypeMismatch &&
            e.description().find("field " + name) == std::string::npos) {
            throw HostError(e.number(), e.source(), e.description() + " for field " + name);
        }
        // Errors that are complete, or of another kind, go on unchanged.
        throw;
    }
}

FormatLimit writeReal(OGRFeature& feature, int i, const OGRFieldDefn& field, const Variant& value,
                      bool dbf) {
    const double v = value.toDouble();
    // Judged before the feature is touched, so a refused value leaves the old one in place. The
    // value is set unrounded; the limit only tells what the format will do to it.
    const FormatLimit limit = realRule(field, value, v, dbf);
    feature.SetField(i, v);
    return limit;
}

FormatLimit writeText(OGRFeature& feature, int i, const Variant& value, bool dbf) {
    std::string text = value.toText();
    // May shorten the text, so it has to run before the field is set.
    const FormatLimit limit = textRule(fieldName(*feature.GetFieldDefnRef(i)), value, text, dbf);
    feature.SetField(i, text.c_str());
    return limit;
}

FormatLimit writeDate(OGRFeature& feature, int i, const Variant& value, bool dbf) {
    const OGRFieldDefn& field = *feature.GetFieldDefnRef(i);
    const bool dateOnly = field.GetType() == OFTDate;
    DateParts d;
    OGRField parsed;
    // `parsed` is filled for a text alone and must not be read otherwise.
    const bool fromText = std::holds_alternative<std::string>(value.value());
    const bool hasTime = dateRule(fieldName(field), value, dbf, d, &parsed);
    if (fromText) {
        // Hands over the date as OGR read it, including a time zone that the separate parts do not
        // carry.
        feature.SetField(i, &parsed);
    } else {
        feature.SetField(i, d.year, d.month, d.day, d.hour, d.minute, static_cast<float>(d.second));
    }
    // A dBASE date field holds the day alone; a date-time field is not reported.
    return dbf && dateOnly && hasTime ? FormatLimit::TimeDropped : FormatLimit::None;
}

}  // namespace

double oleDate(int year, int month, int day, int hour, int minute, double second) {
    // Whole days from the epoch, negative before it; the time is a fraction of 86400 seconds. Noon
    // on 1900-01-01 gives 2 + 0.5 = 2.5.
    const chr::sys_days date{chr::year{year} / month / day};
    const double days = static_cast<double>((date - kOleEpoch).count());
    const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before the epoch the fraction still counts forward from midnight: -1.25 is 29 Dec, 06:00.
    return days >= 0 ? days + time : days - time;
}

// Takes a serial apart into calendar date and time of day. It needs a finite serial of moderate
// size, which shownDate and dateRule make sure of with kMaxSerial before they call it.
DateParts dateParts(double serial) {
    // Cuts toward zero, so that the fraction counts forward from midnight on both sides of the
    // epoch: -1.25 splits into day -1 and a quarter of a day, 06:00.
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
    // For 45,296,500 ms this gives 12 hours, then 754 minutes % 60 = 34, then 56,500 ms left over
    // = 56.5 seconds.
    parts.hour = static_cast<int>(ms / 3'600'000);
    parts.minute = static_cast<int>(ms / 60'000 % 60);
    parts.second = static_cast<double>(ms % 60'000) / 1000.0;
    return parts;
}

// Steps over whole sequences and returns the offset, counted from 0, of the first byte where none
// valid starts. A valid or empty text gives npos.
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
    // Texts and dates are singled out ahead of the plain conversion, so that a message shows a
    // text in quotes and a date by its calendar parts instead of its serial.
    if (const auto* text = std::get_if<std::string>(&value.value()))
        return host::quotedStart(*text);
    if (const auto* date = std::get_if<Date>(&value.value())) return shownDate(date->serial);
    return value.toText();
}

Variant readAttribute(const OGRFeature& feature, int i) {
    // A field that was not set and one set to null both read as Null.
    if (!feature.IsFieldSetAndNotNull(i)) return Variant::null();
    const OGRFieldDefn& field = *feature.GetFieldDefnRef(i);
    switch (field.GetType()) {
        case OFTInteger: {
            const int v = feature.GetFieldAsInteger(i);
            // The Variant's own type follows the subtype, in step with what hostFieldType tells
            // the tool.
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
            // Time fields start at 0, so a plain date reads as midnight. The zone is fetched
            // because the call asks for it, and then dropped.
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, tz = 0;
            float s = 0;
            feature.GetFieldAsDateTime(i, &y, &mo, &d, &h, &mi, &s, &tz);
            return Variant(Date{oleDate(y, mo, d, h, mi, s)});
        }
        case OFTBinary: {
            // The length is passed along because binary data may contain zero bytes, at which a C
            // string would end.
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

// A short path for a value that already has the field's own type. An empty result means nothing
// was written and the value has to go through writeAttribute.
std::optional<FormatLimit> writeInPlace(OGRFeature& feature, int i, const OGRFieldDefn& field,
                                        const Variant& value, bool dbf) {
    // Subtypes such as 16-bit integers, booleans and 32-bit floats are left to writeAttribute.
    if (field.GetSubType() != OFSTNone) return std::nullopt;
    const auto* real = std::get_if<double>(&value.value());
    const auto* integer = std::get_if<std::int32_t>(&value.value());
    if (!(real && field.GetType() == OFTReal) && !(integer && field.GetType() == OFTInteger))
        return std::nullopt;
    OGRField& raw = *feature.GetRawFieldRef(i);
    // OGR marks an unset or null field inside the same storage that holds the value, so such a
    // field is left to the regular setters.
    if (OGR_RawField_IsUnset(&raw) || OGR_RawField_IsNull(&raw)) return std::nullopt;
    if (integer) {
        // This setter does not check the type, which the tests above have settled.
        feature.SetFieldSameTypeUnsafe(i, static_cast<int>(*integer));
        return FormatLimit::None;
    }
    // Throws for a value too wide, before the stored number is overwritten.
    const FormatLimit limit = realRule(field, value, *real, dbf);
    raw.Real = *real;
    return limit;
}

FormatLimit writeAttribute(OGRFeature& feature, int i, const Variant& value, bool dbf) {
    return writeAttribute(feature, i, *feature.GetFieldDefnRef(i), value, dbf);
}

FormatLimit writeAttribute(OGRFeature& feature, int i, const OGRFieldDefn& field,
                           const Variant& value, bool dbf) {
    // Null is dealt with ahead of the conversions. A field that refuses it raises its own error,
    // and the feature stays as it was.
    if (value.isNull()) {
        if (!field.IsNullable()) {
            throw HostError(err::kInvalidUseOfNull, "Quorvane.Host",
                            "Invalid use of Null: field " + fieldName(field) + " takes no null");
        }
        feature.SetFieldNull(i);
        return FormatLimit::None;
    }
    // The second argument chooses the wording of an overflow message, 64-bit or 32-bit.
    return naming(fieldName(field), field.GetType() == OFTInteger64, value, [&] {
        switch (field.GetType()) {
            case OFTInteger: {
                const auto* plain = std::get_if<std::int32_t>(&value.value());
                // A 32-bit value is taken as it is; others are converted, which can fail with an
                // error that naming completes.
                const std::int32_t v = plain ? *plain : value.toLong();
                // OGR keeps a 16-bit field as a plain int, so the range is enforced here: 40000
                // exceeds 32767 and is refused.
                if (field.GetSubType() == OFSTInt16 &&
                    (v < std::numeric_limits<std::int16_t>::min() ||
                     v > std::numeric_limits<std::int16_t>::max())) {
                    overflow(fieldName(field), value, "a 16-bit integer");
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
                // The explicit size keeps zero bytes inside the data.
                feature.SetField(i, static_cast<int>(bytes->size()), bytes->data());
                return FormatLimit::None;
            }
            default:
                return writeText(feature, i, value, dbf);
        }
    });
}

// Fills the members that belong to the field's kind and leaves the others as they were, so a
// reader must go by the kind and test null first. A refused value throws before anything in `into`
// has changed.
FormatLimit writeDbfValue(const ShapefileField& field, const Variant& value, DbfValue& into) {
    // A shapefile's every field takes null.
    if (value.isNull()) {
        into.null = true;
        return FormatLimit::None;
    }
    const DbfField& dbf = field.dbf;
    return naming(dbf.name, field.int64, value, [&] {
        FormatLimit limit = FormatLimit::None;
        switch (dbf.kind) {
            case DbfField::Kind::Integer:
                if (field.int64) {
                    into.integer = value.toLongLong();
                } else {
                    const auto* plain = std::get_if<std::int32_t>(&value.value());
                    into.integer = plain ? *plain : value.toLong();
                }
                break;
            case DbfField::Kind::Real: {
                const double v = value.toDouble();
                // Decimals and width come from the dBASE field itself, as there is no OGR
                // definition on this path.
                limit = realRule(dbf.name, dbf.width, dbf.decimals, value, v);
                into.real = v;
                // The rule judged a float value as a float: the field's own way where it holds
                // floats, and a value that fails it was refused above.
                into.realFits = std::holds_alternative<float>(value.value()) == dbf.float32;
                break;
            }
            case DbfField::Kind::Text: {
                std::string text = value.toText();
                limit = textRule(dbf.name, value, text, true);
                // Hands over the text, possibly cut by the rule, without copying it.
                into.text.swap(text);
                break;
            }
            case DbfField::Kind::Date: {
                DateParts d;
                // The record takes year, month and day, so a time of day is reported as dropped,
                // whether the date came as text or as a serial.
                if (dateRule(dbf.name, value, true, d, nullptr)) limit = FormatLimit::TimeDropped;
                into.year = d.year;
                into.month = d.month;
                into.day = d.day;
                break;
            }
        }
        // Cleared last, once the conversion has succeeded; a reused value may still be marked null
        // from an earlier record.
        into.null = false;
        return limit;
    });
}

}  // namespace host::gdal
