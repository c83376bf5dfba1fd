#pragma once

namespace host {

// Measures along the ellipsoid of one coordinate system: what a host makes for the output's.
class IGeodesicMeasure {
public:
    virtual ~IGeodesicMeasure() = default;
    // The geodesic distance in metres between two points given in the coordinate system (x, y in
    // GIS order). Throws HostError for a point the system cannot take to its geographic one.
    virtual double Distance(double x1, double y1, double x2, double y2) const = 0;
};

}  // namespace host
