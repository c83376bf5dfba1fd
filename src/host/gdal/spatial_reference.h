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

}  // namespace host::gdal
