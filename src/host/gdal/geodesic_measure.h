#pragma once
#include <memory>

#include "host/geodesic.h"
#include "host/geometry.h"
#include "host/ref.h"

namespace host::gdal {

// The geodesic measure on the ellipsoid of `sr`: a geographic system's points are taken as they
// are, a projected system's are taken to its geographic system first. Fails (host error) for an
// unknown coordinate system and for one that is neither.
std::shared_ptr<const IGeodesicMeasure> geodesicMeasure(const Ref<ISpatialReference>& sr);

}  // namespace host::gdal
