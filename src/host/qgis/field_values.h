#pragma once
#include <QVariant>

#include "host/variant.h"

namespace host::qgis {

// A QGIS attribute value as the GDAL host delivers the same value: null as null, 16- and 32-bit
// integers and booleans as int32, 64-bit integers as int64, doubles, text as UTF-8, dates and
// date-times as OLE dates, a time of day as its text ("18:30:00"), bytes as they are.
Variant hostValue(const QVariant& value);

}  // namespace host::qgis
