#pragma once
#include <ogr_feature.h>

#include <memory>
#include <string>

#include "host/fields.h"
#include "host/ogr_output/driver_formats.h"

namespace host::gdal {

// The definition of an attribute of the driver's layer for a field of the tool's list, in the
// format's native type: a 64-bit integer (a double of no decimals and at most 20 digits) as one,
// a date of time of day and a boolean (host/field_schema.h) as such, text and reals of no width so
// that nothing is cut or rounded to one. Nothing for the identifier and the shape. Fails (host
// invalid argument) for a type the tool does not know.
std::unique_ptr<OGRFieldDefn> driverField(const IField& field, const DriverFormat& format);

}  // namespace host::gdal
