// Lines along the earth, drawn by the host's maker and checked against GeographicLib's own tools
// (GeodSolve, RhumbSolve) as the second implementation: every vertex on the true path, no segment
// longer than asked, cut at the antimeridian into parts within [-180, 180].
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/earth_lines.h"
#include "host/gdal/earth_line_maker.h"
#include "host/host_error.h"
#include "support/temp_dir.h"

namespace {

using host::EarthLine;
using host::LineType;
using host::Point;

constexpr double kDegree = std::numbers::pi / 180;
constexpr double kA = 6378137, kF = 1 / 298.257223563;  // WGS 84

struct Leg {
    double lon1, lat1, lon2, lat2;
};

// Runs one of GeographicLib's tools over lines of input, one answer line each.
std::vector<std::vector<double>> solve(const std::string& tool, const std::string& input) {
    test::TempDir dir;
    const std::string in = dir.file("in"), out = dir.file("out");
    test::writeFile(in, input);
    const std::string command = tool + " -p 10 < " + in + " > " + out + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command << "\n"
                                               << test::readFile(out).substr(0, 2000);
    // Numbers go in fixed notation: the tools read an "e" as a hemisphere.
    std::vector<std::vector<double>> rows;
    std::istringstream lines(test::readFile(out));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream values(line);
        std::vector<double> row;
        for (double v; values >> v;) row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

// Metres between two nearby points (degrees), by the ellipsoid's radii of curvature there:
// exact enough for offsets of a few millimetres.
double nearbyMetres(double lon1, double lat1, double lon2, double lat2) {
    const double phi = (lat1 + lat2) / 2 * kDegree, e2 = kF * (2 - kF);
    const double w = 1 - e2 * std::sin(phi) * std::sin(phi);
    const double n = kA / std::sqrt(w), m = kA * (1 - e2) / (w * std::sqrt(w));
    const double dLon = std::remainder(lon2 - lon1, 360.0) * kDegree;
    return std::hypot((lat2 - lat1) * kDegree * m, dLon * n * std::cos(phi));
}

std::shared_ptr<const host::ILineMaker> maker(LineType type, double maxSegment,
                                              const std::string& source = "EPSG:4326",
                                              const std::string& target = "") {
    return host::gdal::earthLineMaker(
        type, maxSegment, host::gdal::spatialReferenceNamed(source),
        target.empty() ? nullptr : host::gdal::spatialReferenceNamed(target));
}

EarthLine draw(const host::ILineMaker& m, const Leg& leg, double z1 = 0, double z2 = 0) {
    EarthLine line;
    m.Draw(Point(leg.lon1, leg.lat1, z1), Point(leg.lon2, leg.lat2, z2), line);
    return line;
}

// The parts of a line, as index ranges of its vertices.
std::vector<std::pair<std::size_t, std::size_t>> partsOf(const host::LineParts& p) {
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    std::size_t begin = 0;
    for (const std::uint32_t start : p.partStarts) {
        parts.emplace_back(begin, start);
        begin = start;
    }
    parts.emplace_back(begin, p.vertices.size());
    return parts;
}

// 1000 legs: anywhere, across the antimeridian, and nearly antipodal.
std::vector<Leg> randomLegs() {
    std::mt19937_64 rng(20261226);
    std::uniform_real_distribution<double> lon(-180, 180), lat(-89, 89), near(-2, 2);
    std::vector<Leg> legs;
    for (int i = 0; i < 600; ++i) legs.push_back({lon(rng), lat(rng), lon(rng), lat(rng)});
    std::uniform_real_distribution<double> east(150, 180), west(-180, -150), mid(-70, 70);
    for (int i = 0; i < 200; ++i) legs.push_back({east(rng), mid(rng), west(rng), mid(rng)});
    for (int i = 0; i < 200; ++i) {
        const double lon1 = lon(rng), lat1 = mid(rng);
        legs.push_back(
            {lon1, lat1, std::remainder(lon1 + 180 + near(rng), 360.0), -lat1 + near(rng)});
    }
    return legs;
}

// What a check over many legs found: the largest offset of a vertex from the true path and the
// longest segment along it, both in metres.
struct Figures {
    double offset = 0, segment = 0;
    std::size_t vertices = 0, parted = 0;
};

// Every vertex of every leg's line against the tool's path: the distance along from the start
// (inverse), the true point at that distance (direct), the offset between them.
Figures against(const std::string& tool, LineType type, const std::vector<Leg>& legs,
                double maxSegment) {
    const auto m = maker(type, maxSegment);
    std::ostringstream inverse;
    inverse << std::fixed << std::setprecision(15);
    for (const Leg& l : legs)
        inverse << l.lat1 << ' ' << l.lon1 << ' ' << l.lat2 << ' ' << l.lon2 << '\n';
    const auto paths = solve(tool + " -i", inverse.str());
    EXPECT_EQ(paths.size(), legs.size());

    std::vector<EarthLine> lines;
    std::ostringstream along, at;
    along << std::fixed << std::setprecision(15);
    at << std::fixed << std::setprecision(15);
    for (std::size_t i = 0; i < legs.size(); ++i) {
        lines.push_back(draw(*m, legs[i]));
        // GeodSolve answers azi1 azi2 s12, RhumbSolve azi12 s12.
        EXPECT_NEAR(lines.back().length, tool == "RhumbSolve" ? paths[i][1] : paths[i][2], 1e-3)
            << "leg " << i;
        for (const host::LineVertex& v : lines.back().parts.vertices)
            along << legs[i].lat1 << ' ' << legs[i].lon1 << ' ' << v.y << ' ' << v.x << '\n';
    }
    const auto distances = solve(tool + " -i", along.str());
    std::size_t k = 0;
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const double azimuth = paths[i][0];
        for (std::size_t j = 0; j < lines[i].parts.vertices.size(); ++j, ++k) {
            const double s = tool == "RhumbSolve" ? distances[k][1] : distances[k][2];
            at << legs[i].lat1 << ' ' << legs[i].lon1 << ' ' << azimuth << ' ' << s << '\n';
        }
    }
    const auto truth = solve(tool, at.str());
    Figures f;
    k = 0;
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const auto& v = lines[i].parts.vertices;
        if (!lines[i].parts.partStarts.empty()) ++f.parted;
        for (const auto& [begin, end] : partsOf(lines[i].parts)) {
            for (std::size_t j = begin; j < end; ++j) {
                EXPECT_GE(v[j].x, -180);
                EXPECT_LE(v[j].x, 180);
                if (j > begin) {
                    const double sj =
                        tool == "RhumbSolve" ? distances[k + j][1] : distances[k + j][2];
                    const double sp =
                        tool == "RhumbSolve" ? distances[k + j - 1][1] : distances[k + j - 1][2];
                    f.segment = std::max(f.segment, std::abs(sj - sp));
                }
            }
        }
        for (std::size_t j = 0; j < v.size(); ++j, ++k) {
            const double offset = nearbyMetres(v[j].x, v[j].y, truth[k][1], truth[k][0]);
            f.offset = std::max(f.offset, offset);
            ++f.vertices;
        }
    }
    return f;
}

TEST(EarthLines, GeodesicVerticesLieOnGeodSolvesGeodesic) {
    const auto legs = randomLegs();
    const Figures f = against("GeodSolve", LineType::Geodesic, legs, 100000);
    std::cout << "geodesic, " << legs.size() << " legs, " << f.vertices
              << " vertices: largest offset from GeodSolve's geodesic " << f.offset
              << " m, longest segment " << f.segment << " m, " << f.parted
              << " lines cut at the antimeridian\n";
    EXPECT_LT(f.offset, 0.001);
    EXPECT_LE(f.segment, 100000 + 1e-3);
    EXPECT_GE(f.parted, 200u);
}

TEST(EarthLines, RhumbVerticesLieOnRhumbSolvesRhumbLine) {
    auto legs = randomLegs();
    // Along a parallel, and nearly so, where a rhumb line's ratios are the hardest to keep.
    legs.push_back({-170, 45, 170, 45});
    legs.push_back({10, 30, 179, 30.000001});
    legs.push_back({0, -60, 120, -60.2});
    const Figures f = against("RhumbSolve", LineType::Rhumb, legs, 100000);
    std::cout << "rhumb, " << legs.size() << " legs, " << f.vertices
              << " vertices: largest offset from RhumbSolve's line " << f.offset
              << " m, longest segment " << f.segment << " m\n";
    EXPECT_LT(f.offset, 0.001);
    EXPECT_LE(f.segment, 100000 + 1e-3);
}

// The great circle on the sphere of radius R1 = (2a + b) / 3: its length by the haversine, and
// every vertex in the plane of the circle through both ends.
TEST(EarthLines, GreatCircleIsOnTheMeanRadiusSphere) {
    const double r1 = (2 * kA + kA * (1 - kF)) / 3;
    const auto m = maker(LineType::GreatCircle, 100000);
    const auto unit = [](double lon, double lat) {
        return std::array<double, 3>{std::cos(lat * kDegree) * std::cos(lon * kDegree),
                                     std::cos(lat * kDegree) * std::sin(lon * kDegree),
                                     std::sin(lat * kDegree)};
    };
    double worst = 0;
    for (const Leg& leg : randomLegs()) {
        const EarthLine line = draw(*m, leg);
        const double dLat = (leg.lat2 - leg.lat1) * kDegree, dLon = (leg.lon2 - leg.lon1) * kDegree;
        const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                         std::cos(leg.lat1 * kDegree) * std::cos(leg.lat2 * kDegree) *
                             std::sin(dLon / 2) * std::sin(dLon / 2);
        EXPECT_NEAR(line.length, 2 * r1 * std::asin(std::sqrt(h)), 1e-3);
        const auto a = unit(leg.lon1, leg.lat1), b = unit(leg.lon2, leg.lat2);
        std::array<double, 3> normal = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                        a[0] * b[1] - a[1] * b[0]};
        const double size = std::hypot(normal[0], normal[1], normal[2]);
        if (size < 1e-3) continue;  // nearly antipodal: the plane is not well defined
        for (const host::LineVertex& v : line.parts.vertices) {
            const auto p = unit(v.x, v.y);
            const double off = (p[0] * normal[0] + p[1] * normal[1] + p[2] * normal[2]) / size;
            worst = std::max(worst, std::abs(off) * r1);
        }
    }
    EXPECT_LT(worst, 0.001);
}

// The legs a map of the world shows at its edges and poles, each with the parts it must come in.
struct EdgeCase {
    const char* name;
    LineType type;
    Leg leg;
    std::size_t parts;
};

class EdgeLegs : public testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeLegs, ComeInSoundParts) {
    const EdgeCase& c = GetParam();
    const EarthLine line = draw(*maker(c.type, 100000), c.leg, 10, 30);
    const auto& v = line.parts.vertices;
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(partsOf(line.parts).size(), c.parts);
    for (const auto& [begin, end] : partsOf(line.parts)) {
        EXPECT_GE(end - begin, 2u) << "a part of one vertex";
        for (std::size_t j = begin; j < end; ++j) {
            EXPECT_GE(v[j].x, -180);
            EXPECT_LE(v[j].x, 180);
            EXPECT_LE(std::abs(v[j].y), 90);
        }
    }
    // The cut points are on the antimeridian, and both parts meet there.
    for (const std::uint32_t start : line.parts.partStarts) {
        EXPECT_EQ(std::abs(v[start - 1].x), 180);
        EXPECT_EQ(v[start].x, -v[start - 1].x);
        EXPECT_EQ(v[start].y, v[start - 1].y);
        EXPECT_EQ(v[start].z, v[start - 1].z);
    }
    // Z goes from one end's to the other's.
    EXPECT_EQ(v.front().z, 10);
    EXPECT_EQ(v.back().z, 30);
    for (std::size_t j = 1; j < v.size(); ++j) EXPECT_GE(v[j].z, v[j - 1].z);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeLegs,
    testing::Values(
        EdgeCase{"TokyoToSanFrancisco", LineType::Geodesic, {139.78, 35.55, -122.38, 37.62}, 2},
        EdgeCase{"SanFranciscoToTokyo", LineType::Geodesic, {-122.38, 37.62, 139.78, 35.55}, 2},
        EdgeCase{"RhumbAcross", LineType::Rhumb, {170, -20, -170, -25}, 2},
        EdgeCase{"GreatCircleAcross", LineType::GreatCircle, {170, 60, -170, 65}, 2},
        EdgeCase{"NearlyAntipodal", LineType::Geodesic, {0, 0.5, 179.7, -0.3}, 1},
        EdgeCase{"NearlyAntipodalAcross", LineType::Geodesic, {20, 10, -160.5, -10.2}, 2},
        EdgeCase{"OverTheNorthPole", LineType::Geodesic, {10, 60, -170, 60}, 1},
        EdgeCase{"OverTheSouthPole", LineType::GreatCircle, {-100, -70, 80, -75}, 1},
        EdgeCase{"ToThePole", LineType::Rhumb, {30, 10, 100, 90}, 1},
        EdgeCase{"AlongTheAntimeridian", LineType::Geodesic, {180, -10, 180, 10}, 1},
        EdgeCase{"AlongTheAntimeridianWest", LineType::Rhumb, {-180, 40, -180, -40}, 1},
        EdgeCase{"FromTheAntimeridianEast", LineType::Geodesic, {180, 0, -170, 5}, 1},
        EdgeCase{"ToTheAntimeridian", LineType::GreatCircle, {170, 0, 180, 5}, 1}),
    [](const testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST(EarthLines, EqualEndsGiveALineOfTwoEqualVertices) {
    for (const LineType type : {LineType::Geodesic, LineType::GreatCircle, LineType::Rhumb}) {
        const EarthLine line = draw(*maker(type, 100000), {12.5, 41.9, 12.5, 41.9}, 3, 3);
        ASSERT_EQ(line.parts.vertices.size(), 2u);
        EXPECT_TRUE(line.parts.partStarts.empty());
        EXPECT_EQ(line.length, 0);
        for (const host::LineVertex& v : line.parts.vertices) {
            EXPECT_EQ(v.x, 12.5);
            EXPECT_EQ(v.y, 41.9);
        }
    }
}

// A projected system's lines are computed on its geographic system and written in it, ends as
// given; --t-srs writes them in another, lengths as computed before.
TEST(EarthLines, ProjectedSystemsAndTargets) {
    const Leg utm{500000, 6000000, 800000, 6600000};  // EPSG:32633
    const EarthLine inUtm = draw(*maker(LineType::Geodesic, 50000, "EPSG:32633"), utm);
    EXPECT_TRUE(inUtm.parts.partStarts.empty());
    EXPECT_EQ(inUtm.parts.vertices.front().x, 500000);
    EXPECT_EQ(inUtm.parts.vertices.back().y, 6600000);
    EXPECT_GT(inUtm.parts.vertices.size(), 14u);
    const EarthLine inLonLat =
        draw(*maker(LineType::Geodesic, 50000, "EPSG:32633", "EPSG:4326"), utm);
    EXPECT_EQ(inLonLat.length, inUtm.length);
    ASSERT_EQ(inLonLat.parts.vertices.size(), inUtm.parts.vertices.size());
    EXPECT_NEAR(inLonLat.parts.vertices.front().x, 15, 1e-9);  // the zone's central meridian

    // Across the antimeridian into Web Mercator: one part, no cut, metres.
    const EarthLine mercator =
        draw(*maker(LineType::Geodesic, 100000, "EPSG:4326", "EPSG:3857"), {170, 0, -170, 0});
    EXPECT_TRUE(mercator.parts.partStarts.empty());
    EXPECT_NEAR(std::abs(mercator.parts.vertices.front().x), 18924313.4, 1);
    // Into another geographic system: cut in its own longitudes.
    const EarthLine nad27 =
        draw(*maker(LineType::Geodesic, 100000, "EPSG:4326", "EPSG:4267"), {170, 50, -170, 52});
    ASSERT_EQ(partsOf(nad27.parts).size(), 2u);
    EXPECT_EQ(nad27.parts.vertices[nad27.parts.partStarts[0]].x, -180);
    // A straight line into another system: its two ends taken there.
    const EarthLine straight =
        draw(*maker(LineType::Straight, 100000, "EPSG:4326", "EPSG:3857"), {0, 0, 10, 0});
    ASSERT_EQ(straight.parts.vertices.size(), 2u);
    EXPECT_NEAR(straight.parts.vertices[1].x, 1113194.9, 0.1);
    EXPECT_EQ(straight.length, 0);
}

TEST(EarthLines, RefusesWhatHasNoPlaceOnTheEarth) {
    const auto m = maker(LineType::Geodesic, 100000);
    EarthLine line;
    EXPECT_THROW(m->Draw(Point(0, 91, 0), Point(0, 0, 0), line), host::HostError);
    EXPECT_THROW(m->Draw(Point(NAN, 0, 0), Point(0, 0, 0), line), host::HostError);
    EXPECT_THROW(m->Draw(Point(0, 0, 0), Point(INFINITY, 0, 0), line), host::HostError);
    EXPECT_THROW(maker(LineType::Geodesic, 1000, "LOCAL_CS[\"bench\",UNIT[\"metre\",1]]"),
                 host::HostError);
}

}  // namespace
