#pragma once
#include <ogr_feature.h>

#include <optional>
#include <string>

#include "host/shapefile/dbf_record.h"
#include "host/shapefile/format_limits.h"
#include "host/variant.h"

namespace host::gdal {

// The value of attribute `i` of a feature: Int16 as int16, Integer as int32, Integer64 as int64,
// Float32 as float, Real as double, a time of day as its text ("18:30:00"), dates and date-times
// as OLE dates, everything else as text; null (or unset) as null.
Variant readAttribute(const OGRFeature& feature, int i);

// Writes a value into attribute `i`, converted to the field's type: numbers by the standard
// conversions (13 for text that is no number, 6 on overflow), text by the conversion to text,
// dates from a date, a serial number or a text OGR can read. Null clears the field (94 when the
// field takes no null). Text holding a NUL fails with 5.
//
// With `dbf`, the value is also checked against what the field of a dBASE table holds, so that
// nothing the driver would change passes unseen: a number that needs more characters than the
// field's width (6), text that is not UTF-8 (5), a date outside the years 1 to 9999 (6) fail
// naming the field and the value; what the format cuts by its own limits is done here and
// returned so that the caller can tell it. A real goes as a text that reads back as it wherever
// the field's width holds one (its decimals shown as far as they fit); only where none fits is it
// rounded to the field's decimals (told), and where not even that fits it fails (6) naming the
// width that would have held it.
FormatLimit writeAttribute(OGRFeature& feature, int i, const Variant& value, bool dbf = false);
// The same with the field's definition at hand.
FormatLimit writeAttribute(OGRFeature& feature, int i, const OGRFieldDefn& field,
                           const Variant& value, bool dbf = false);

// writeAttribute of a dBASE field for a value of a shapefile record of our own: the same rules,
// failing the same way, the value converted into `into` (unchanged when a rule fails).
FormatLimit writeDbfValue(const ShapefileField& field, const Variant& value, DbfValue& into);

// writeAttribute for the cases that call nothing of GDAL's that could speak, so that no message
// can come: a double into a real field, a 32-bit integer into an integer field, of no subtype and
// already holding a value, stored in the field in place. The same rules apply and fail the same
// way; nothing when the case is another (writeAttribute takes it).
std::optional<FormatLimit> writeInPlace(OGRFeature& feature, int i, const OGRFieldDefn& field,
                                        const Variant& value, bool dbf);

// A value as an error message shows it: text quoted, bytes that are no UTF-8 as \xNN, long text
// shortened.
std::string shownValue(const Variant& value);

// The position of the first byte of `text` that starts no valid UTF-8 sequence; npos when all do.
std::size_t firstInvalidUtf8(const std::string& text);
// What a report of text that is not UTF-8 adds: how the user names the source's encoding.
inline constexpr const char* kNameTheEncoding =
    "if the source is in another encoding, name it with --encoding, e.g. --encoding CP1252 (a "
    "map document: the source's \"encoding\")";

// OLE automation dates: days since 1899-12-30, the time of day as the fraction.
double oleDate(int year, int month, int day, int hour, int minute, double second);
struct DateParts {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0;
    double second = 0;
};
DateParts dateParts(double serial);

}  // namespace host::gdal
