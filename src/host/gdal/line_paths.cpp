#include "host/gdal/line_paths.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace host::gdal {
namespace {

constexpr double kDegree = std::numbers::pi / 180;
// Within this of the antimeridian (degrees) a vertex is on it.
constexpr double kOnMeridian = 1e-9;
// Below this latitude span (radians) a rhumb line's ratios are integrated, not differenced.
constexpr double kNearParallel = 0.01;

// Eight-point Gauss-Legendre nodes and weights on [-1, 1].
constexpr double kNodes[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                              -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                              0.7966664774136267,  0.9602898564975363};
constexpr double kWeights[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873,
                                0.3626837833783620, 0.3626837833783620, 0.3137066458778873,
                                0.2223810344533745, 0.1012285362903763};

// The mean of `f` over [x1, x2] (its value there when they are equal).
template <class F>
double meanOver(double x1, double x2, F f) {
    const double mid = (x1 + x2) / 2, half = (x2 - x1) / 2;
    double sum = 0;
    for (int i = 0; i < 8; ++i) sum += kWeights[i] * f(mid + half * kNodes[i]);
    return sum / 2;
}

// An angle in degrees taken into [-180, 180].
double wrapped(double degrees) {
    double d = std::remainder(degrees, 360.0);
    if (d == -180 && degrees > 0) d = 180;
    return d;
}

}  // namespace

double meanRadius(double a, double f) { return (2 * a + a * (1 - f)) / 3; }

EarthPath::EarthPath(LineType type, double a, double f)
    : type_(type), a_(a), f_(f), e2_(f * (2 - f)), e_(std::sqrt(f * (2 - f))) {
    geod_init(&geodesic_, a, f);
    radius_ = meanRadius(a, f);
    // Meridian distance and its inverse as series in the third flattening, to n^4: their error
    // is below a micrometre on the earth.
    const double n = f / (2 - f), n2 = n * n, n3 = n2 * n, n4 = n3 * n;
    meridianScale_ = a / (1 + n) * (1 + n2 / 4 + n4 / 64);
    series_[0] = -3 * n / 2 + 9 * n3 / 16;
    series_[1] = 15 * n2 / 16 - 15 * n4 / 32;
    series_[2] = -35 * n3 / 48;
    series_[3] = 315 * n4 / 512;
    inverse_[0] = 3 * n / 2 - 27 * n3 / 32;
    inverse_[1] = 21 * n2 / 16 - 55 * n4 / 32;
    inverse_[2] = 151 * n3 / 96;
    inverse_[3] = 1097 * n4 / 512;
}

void EarthPath::set(double lon1, double lat1, double lon2, double lat2) {
    lon1_ = lon1;
    lat1_ = lat1;
    lat2_ = lat2;
    switch (type_) {
        case LineType::Geodesic:
            geod_inverseline(&line_, &geodesic_, lat1, lon1, lat2, lon2,
                             GEOD_LATITUDE | GEOD_LONGITUDE | GEOD_DISTANCE_IN);
            length_ = line_.s13;
            return;
        case LineType::GreatCircle: {
            phi1_ = lat1 * kDegree;
            const double phi2 = lat2 * kDegree, dLambda = wrapped(lon2 - lon1) * kDegree;
            sinPhi1_ = std::sin(phi1_);
            cosPhi1_ = std::cos(phi1_);
            const double sinPhi2 = std::sin(phi2), cosPhi2 = std::cos(phi2);
            const double east = cosPhi2 * std::sin(dLambda);
            const double north = cosPhi1_ * sinPhi2 - sinPhi1_ * cosPhi2 * std::cos(dLambda);
            arc_ = std::atan2(std::hypot(east, north),
                              sinPhi1_ * sinPhi2 + cosPhi1_ * cosPhi2 * std::cos(dLambda));
            const double azimuth = std::atan2(east, north);
            sinAzi_ = std::sin(azimuth);
            cosAzi_ = std::cos(azimuth);
            length_ = radius_ * arc_;
            return;
        }
        case LineType::Rhumb:
            dLon_ = wrapped(lon2 - lon1);
            setRhumb();
            return;
        case LineType::Straight:
            break;
    }
    length_ = 0;
}

void EarthPath::at(double s, double& lon, double& lat) const {
    switch (type_) {
        case LineType::Geodesic:
            geod_genposition(&line_, GEOD_LONG_UNROLL, s, &lat, &lon, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr);
            return;
        case LineType::GreatCircle: {
            const double sigma = s / radius_, sinS = std::sin(sigma), cosS = std::cos(sigma);
            // The point's place in a frame where the start is on the meridian 0.
            const double x = cosPhi1_ * cosS - sinPhi1_ * sinS * cosAzi_;
            const double y = sinS * sinAzi_;
            const double z = sinPhi1_ * cosS + cosPhi1_ * sinS * cosAzi_;
            lat = std::atan2(z, std::hypot(x, y)) / kDegree;
            lon = lon1_ + std::atan2(y, x) / kDegree;
            return;
        }
        case LineType::Rhumb:
            rhumbAt(s, lon, lat);
            return;
        case LineType::Straight:
            break;
    }
    lon = lon1_;
    lat = lat1_;
}

double EarthPath::meridian(double phi) const {
    double sum = phi;
    for (int k = 0; k < 4; ++k) sum += series_[k] * std::sin(2 * (k + 1) * phi);
    return meridianScale_ * sum;
}

double EarthPath::rectifying(double mu) const {
    const double m = mu / meridianScale_;
    double phi = m;
    for (int k = 0; k < 4; ++k) phi += inverse_[k] * std::sin(2 * (k + 1) * m);
    return phi;
}

double EarthPath::isometric(double phi) const {
    return std::asinh(std::tan(phi)) - e_ * std::atanh(e_ * std::sin(phi));
}

double EarthPath::parallelRadius(double phi) const {
    const double s = std::sin(phi);
    return a_ * std::cos(phi) / std::sqrt(1 - e2_ * s * s);
}

double EarthPath::meridianRadius(double phi) const {
    const double s = std::sin(phi);
    const double w = 1 - e2_ * s * s;
    return a_ * (1 - e2_) / (w * std::sqrt(w));
}

void EarthPath::setRhumb() {
    const double phi1 = lat1_ * kDegree, phi2 = lat2_ * kDegree, dPhi = phi2 - phi1;
    const double dLambda = dLon_ * kDegree;
    mu1_ = meridian(phi1);
    // At a pole the bearing is north or south whatever the longitudes: the line is a meridian.
    rhumbMeridional_ = std::abs(lat1_) >= 90 || std::abs(lat2_) >= 90;
    rhumbNearParallel_ = !rhumbMeridional_ && std::abs(dPhi) < kNearParallel;
    if (rhumbMeridional_) {
        dMu_ = meridian(phi2) - mu1_;
        dLon_ = 0;
        length_ = std::abs(dMu_);
        return;
    }
    // Along the line, distance goes with meridian distance and longitude with isometric
    // latitude; their ratio is the mean parallel radius. Over a short latitude span both
    // differences are integrated, which keeps the ratio's digits.
    double perPsi;  // metres of meridian per radian of isometric latitude
    if (rhumbNearParallel_) {
        const double meanM = meanOver(phi1, phi2, [&](double p) { return meridianRadius(p); });
        const double meanPsi =
            meanOver(phi1, phi2, [&](double p) { return meridianRadius(p) / parallelRadius(p); });
        dMu_ = meanM * dPhi;
        dPsi_ = meanPsi * dPhi;
        perPsi = meanM / meanPsi;
    } else {
        psi1_ = isometric(phi1);
        dPsi_ = isometric(phi2) - psi1_;
        dMu_ = meridian(phi2) - mu1_;
        perPsi = dMu_ / dPsi_;
    }
    length_ = std::hypot(dMu_, dLambda * perPsi);
}

void EarthPath::rhumbAt(double s, double& lon, double& lat) const {
    const double t = length_ > 0 ? s / length_ : 0;
    const double phi1 = lat1_ * kDegree;
    const double phi = dMu_ == 0 ? phi1 : rectifying(mu1_ + t * dMu_);
    lat = dMu_ == 0 ? lat1_ : phi / kDegree;
    if (rhumbMeridional_) {
        lon = lon1_;
        return;
    }
    double share;  // of the isometric latitude's span covered at s
    if (rhumbNearParallel_) {
        if (dPsi_ == 0) {
            share = t;
        } else {
            const double covered = meanOver(
                phi1, phi, [&](double p) { return meridianRadius(p) / parallelRadius(p); });
            share = covered * (phi - phi1) / dPsi_;
        }
    } else {
        share = (isometric(phi) - psi1_) / dPsi_;
    }
    lon = lon1_ + dLon_ * share;
}

void densify(const EarthPath& path, double maxSegment, double z1, double z2,
             std::vector<PathVertex>& out) {
    out.clear();
    const double length = path.length();
    const double segments = std::max(1.0, std::ceil(length / maxSegment));
    const auto n = static_cast<std::size_t>(segments);
    out.resize(n + 1);
    for (std::size_t k = 0; k <= n; ++k) {
        PathVertex& v = out[k];
        v.s = k == n ? length : length * (static_cast<double>(k) / segments);
        path.at(v.s, v.x, v.y);
        v.z = k == n ? z2 : z1 + (z2 - z1) * (static_cast<double>(k) / segments);
    }
    // A stretch whose longitude turns by more than a quarter turn runs close by a pole: its
    // vertex nearest the pole goes in, so that the line reaches as far as the path does. At
    // the pole itself the line runs along it from one longitude to the other.
    for (std::size_t k = 1; k < out.size(); ++k) {
        const PathVertex before = out[k - 1], after = out[k];
        if (std::abs(after.x - before.x) <= 90 || after.s <= before.s) continue;
        const double pole = before.y + after.y >= 0 ? 1 : -1;
        double lo = before.s, hi = after.s;
        const auto height = [&](double s) {
            double x = 0, y = 0;
            path.at(s, x, y);
            return y * pole;
        };
        // Golden-section search for the highest latitude, towards that pole.
        const double g = (std::sqrt(5.0) - 1) / 2;
        double c = hi - g * (hi - lo), d = lo + g * (hi - lo);
        double hc = height(c), hd = height(d);
        for (int i = 0; i < 200 && hi - lo > 1e-6; ++i) {
            if (hc > hd) {
                hi = d;
                d = c;
                hd = hc;
                c = hi - g * (hi - lo);
                hc = height(c);
            } else {
                lo = c;
                c = d;
                hc = hd;
                d = lo + g * (hi - lo);
                hd = height(d);
            }
        }
        PathVertex top;
        top.s = (lo + hi) / 2;
        path.at(top.s, top.x, top.y);
        top.z = length > 0 ? z1 + (z2 - z1) * (top.s / length) : z1;
        if (top.s <= before.s || top.s >= after.s) continue;
        if (std::abs(top.y) >= 90 - 1e-8) {
            PathVertex first = top, second = top;
            first.x = before.x;
            second.x = after.x;
            first.y = second.y = 90 * pole;
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(k), {first, second});
            k += 2;
        } else {
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(k), top);
            k += 1;
        }
    }
}

void splitAtAntimeridian(const std::vector<PathVertex>& vertices,
                         const std::function<void(double s, double& x, double& y)>& at,
                         const std::function<double(double s)>& zAt, LineParts& out) {
    out.clear();
    if (vertices.empty()) return;
    const auto onMeridian = [](double x) {
        return std::abs(std::remainder(x - 180, 360.0)) <= kOnMeridian;
    };
    // The band of 360 degrees the first part is in: that of the first vertex off the
    // antimeridian; a line along it all stays in [-180, 180] as its start is.
    double band = std::trunc(vertices.front().x / 360);
    for (const PathVertex& v : vertices) {
        if (!onMeridian(v.x)) {
            band = std::round(v.x / 360);
            break;
        }
    }
    const auto add = [&](double x, double y, double z) {
        out.vertices.push_back({std::clamp(x, -180.0, 180.0), y, z});
    };
    add(vertices.front().x - 360 * band, vertices.front().y, vertices.front().z);
    for (std::size_t k = 1; k < vertices.size(); ++k) {
        const PathVertex& v = vertices[k];
        for (;;) {
            const double x = v.x - 360 * band;
            if (x >= -180 - kOnMeridian && x <= 180 + kOnMeridian) {
                add(x, v.y, v.z);
                break;
            }
            // The line leaves the band between the last vertex and this one: the cut point is
            // where the path is on the antimeridian, by halving the stretch between them.
            const double side = x > 180 ? 180 : -180;
            const double target = side + 360 * band;
            double lo = vertices[k - 1].s, hi = v.s;
            double cutY = v.y;
            for (int i = 0; i < 200 && hi - lo > 1e-6; ++i) {
                const double mid = (lo + hi) / 2;
                double mx = 0, my = 0;
                at(mid, mx, my);
                if ((mx - target) * (side > 0 ? 1 : -1) < 0) {
                    lo = mid;
                } else {
                    hi = mid;
                }
                cutY = my;
            }
            double cx = 0;
            at(hi, cx, cutY);
            const double cutZ = zAt(hi);
            const LineVertex& last = out.vertices.back();
            if (last.x != side || last.y != cutY) add(side, cutY, cutZ);
            out.partStarts.push_back(static_cast<std::uint32_t>(out.vertices.size()));
            add(-side, cutY, cutZ);
            band += side > 0 ? 1 : -1;
        }
    }
}

}  // namespace host::gdal
