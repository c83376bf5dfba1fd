#pragma once
#include <ogr_feature.h>

#include "host/variant.h"

namespace host::gdal {

// The value of attribute `i` of a feature: Int16 as int16, Integer as int32, Float32 as float,
// Real and Integer64 as double, text as string, dates as OLE dates; null (or unset) as null.
Variant readAttribute(const OGRFeature& feature, int i);

// Writes a value into attribute `i`, converted to the field's type: numbers by the standard
// conversions (13 for text that is no number, 6 on overflow), text by the conversion to text,
// dates from a date, a serial number or a text OGR can read. Null clears the field (94 when the
// field takes no null).
void writeAttribute(OGRFeature& feature, int i, const Variant& value);

// OLE automation dates: days since 1899-12-30, the time of day as the fraction.
double oleDate(int year, int month, int day, int hour, int minute, double second);
struct DateParts {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0;
    double second = 0;
};
DateParts dateParts(double serial);

}  // namespace host::gdal
