#pragma once
#include <ogr_spatialref.h>

#include <memory>
#include <string>

#include "host/geometry.h"
#include "host/ref.h"

namespace host::gdal {

// The host's view of an OGR coordinate system: its name and WKT, or an unknown coordinate system
// for none.
Ref<ISpatialReference> toHostSpatialReference(const OGRSpatialReference* srs);

// The OGR coordinate system of a host spatial reference; nothing for none or an empty WKT. Fails
// (host error) when OGR cannot read the WKT; `context` says where.
std::unique_ptr<OGRSpatialReference> toOgrSpatialReference(const Ref<ISpatialReference>& sr,
                                                           const std::string& context);

// The .prj text GDAL's shapefile driver writes for a coordinate system: its ESRI WKT1, the axes in
// GIS order. Empty for none, or when OSR cannot express it so (the driver then writes no .prj);
// what OSR says of it goes to the caller's message scope, as it would while the driver makes a
// layer.
std::string shapefilePrjText(const OGRSpatialReference* srs);

}  // namespace host::gdal
