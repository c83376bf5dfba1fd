#pragma once
class QgsCoordinateReferenceSystem;
#include "host/geometry.h"
#include "host/ref.h"

namespace host::qgis {

// A layer's coordinate system as the host hands it to the shapefile store: its description and
// the WKT QGIS prefers for GDAL; an unknown coordinate system for none.
Ref<ISpatialReference> hostSpatialReference(const QgsCoordinateReferenceSystem& crs);

}  // namespace host::qgis
