#pragma once
#include <ogr_feature.h>

#include <memory>

#include "host/fields.h"

namespace host::gdal {

// The dBASE field a shapefile gets for a host field definition; nothing for the identifier and
// geometry fields, which the shapefile holds by itself. 5 for an unknown type code.
std::unique_ptr<OGRFieldDefn> shapefileField(const IField& field);

}  // namespace host::gdal
