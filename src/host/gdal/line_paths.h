#pragma once
#include <geodesic.h>

#include <functional>
#include <vector>

#include "host/earth_lines.h"

namespace host::gdal {

// The radius of the sphere great circles run on: the ellipsoid's mean radius R1 = (2a + b) / 3.
double meanRadius(double a, double f);

// One path on the earth between two points given in degrees, longitude first: its length in
// metres, and where it is at a distance along it. The longitude is unrolled: it goes on from the
// start's continuously, so that it tells which way the path crossed a meridian (and past 180).
//   geodesic:     the shortest path on the ellipsoid (GeographicLib's algorithms, through PROJ);
//   great-circle: the shortest path on the sphere of the mean radius, latitudes taken as they are;
//   rhumb:        the path of constant bearing on the ellipsoid, the shorter way round in
//                 longitude.
class EarthPath {
public:
    // `type` is one of the three; `a` the semi-major axis in metres, `f` the flattening.
    EarthPath(LineType type, double a, double f);

    void set(double lon1, double lat1, double lon2, double lat2);
    double length() const { return length_; }
    void at(double s, double& lon, double& lat) const;

private:
    void setRhumb();
    void rhumbAt(double s, double& lon, double& lat) const;
    double meridian(double phi) const;        // distance from the equator, metres
    double rectifying(double mu) const;       // latitude of a meridian distance, radians
    double isometric(double phi) const;       // of a latitude, radians
    double parallelRadius(double phi) const;  // N cos(phi)
    double meridianRadius(double phi) const;  // M

    LineType type_;
    double a_, f_, e2_, e_;
    double meridianScale_;  // A: meridian distance per rectifying radian
    double series_[4], inverse_[4];
    double radius_;  // of the great circles' sphere
    geod_geodesic geodesic_{};
    geod_geodesicline line_{};
    double lon1_ = 0, lat1_ = 0, lat2_ = 0, length_ = 0;
    // The great circle's start in radians, its azimuth and its arc.
    double phi1_ = 0, sinPhi1_ = 0, cosPhi1_ = 0, sinAzi_ = 0, cosAzi_ = 0, arc_ = 0;
    // The rhumb line's longitude span (degrees), meridian distances, isometric latitudes.
    double dLon_ = 0, mu1_ = 0, dMu_ = 0, psi1_ = 0, dPsi_ = 0;
    bool rhumbNearParallel_ = false, rhumbMeridional_ = false;
};

// A vertex on its way into a line: where along the path it is, and its place.
struct PathVertex {
    double s = 0, x = 0, y = 0, z = 0;
};

// The vertices of `path` (set) at most `maxSegment` metres apart along it, equally spaced, from
// its start to its end, Z going from z1 to z2 in proportion to the distance along.
void densify(const EarthPath& path, double maxSegment, double z1, double z2,
             std::vector<PathVertex>& out);

// Cuts a line of vertices in unrolled longitudes where it crosses the antimeridian, into parts
// whose longitudes are each within [-180, 180]; the cut points are found on the path itself:
// `at` gives the place (unrolled, as the vertices are) at a distance along the line, `zAt` its Z.
// A vertex within a hair (1e-9 degrees) of the antimeridian is on it and cuts nothing.
void splitAtAntimeridian(const std::vector<PathVertex>& vertices,
                         const std::function<void(double s, double& x, double& y)>& at,
                         const std::function<double(double s)>& zAt, LineParts& out);

}  // namespace host::gdal
