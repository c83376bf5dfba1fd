#pragma once
#include <ogr_geometry.h>

#include <memory>

#include "host/geometry.h"
#include "host/ref.h"

namespace host::gdal {

// The host geometry type of an OGR geometry type: point 1, multipoint 2, (multi)line 3,
// (multi)polygon 4, anything else 0.
GeometryKind hostGeometryType(OGRwkbGeometryType type);

// A feature's shape as the host sees it: a Point for a point (Z as Point::noZ() when it has
// none), a Polyline from the first to the last vertex for lines, a geometry that only tells its
// type for everything else; nothing for no geometry.
Ref<IGeometry> toHostGeometry(const OGRGeometry* geometry);

// The OGR geometry for a host Point or two-point curve, in 2D; nothing for nothing. 13 for any
// other kind.
std::unique_ptr<OGRGeometry> toOgrGeometry(const Ref<IGeometry>& geometry);

// The OGR geometry of a line of parts: a multi-line of its parts (`multi`, or when it has
// several), else a line; with Z when `z`.
std::unique_ptr<OGRGeometry> partedGeometry(const LineParts& parts, bool z, bool multi);

// Makes `line` the 2D line between the end points of a complete Polyline.
void setLine(OGRLineString& line, const Polyline& polyline);
// The same for a line of two points already, which only takes the new coordinates: nothing is
// allocated, so GDAL has nothing to say. False, changing nothing, for a line of other points.
bool setTwoPointLine(OGRLineString& line, const Polyline& polyline);

}  // namespace host::gdal
