#pragma once
#include <QVariant>

#include "host/variant.h"

namespace host::qgis {

// A QGIS attribute value as the GDAL host delivers the same value: null as null, 32-bit integers
// and booleans as int32, 64-bit integers as int64, doubles, text as UTF-8, dates and date-times
// as OLE dates, a time of day as its text ("18:30:00"), bytes as they are. A value of another
// type than its field's (providers may deliver one) is taken as the field's type when it
// converts, so that a field's values are of one kind.
Variant hostValue(const QVariant& value, QVariant::Type fieldType);

}  // namespace host::qgis
