#pragma once
#include <memory>
#include <string>

#include "host/earth_lines.h"
#include "host/geometry.h"
#include "host/ref.h"

namespace host::gdal {

// The maker of a run's lines of `type` from `source`, the input's coordinate system, into
// `target` (nothing: the source's), vertices at most `maxSegment` metres apart along a line that
// is not straight. Lines on the earth are computed on the ellipsoid of the source's geographic
// system, a projected system's ends taken to it first; in a geographic target they are cut at
// the antimeridian. A straight line is its two ends taken to the target. Fails (host error) for an
// unknown source, one of no ellipsoid, and a pair of systems PROJ cannot transform between.
std::shared_ptr<const ILineMaker> earthLineMaker(LineType type, double maxSegment,
                                                 const Ref<ISpatialReference>& source,
                                                 const Ref<ISpatialReference>& target);

// The coordinate system a user names (an authority code such as EPSG:3857, WKT or a PROJ string),
// as the host holds it. Host error (invalid argument) naming the text when OGR cannot read it.
Ref<ISpatialReference> spatialReferenceNamed(const std::string& text);

}  // namespace host::gdal
