#pragma once
#include <string>

#include "host/geometry.h"
#include "host/ref.h"

namespace host::gdal {

// Writes `sr` to `path` as GDAL's shapefile driver writes a layer's .prj (ESRI's WKT), so that a
// table's output carries the coordinate system the map gives the table. Never writes over a file
// already there. Fails (host error naming the file) when OGR cannot express the coordinate system,
// the file exists, or writing or closing it fails.
void writePrjFile(const std::string& path, const Ref<ISpatialReference>& sr);

}  // namespace host::gdal
