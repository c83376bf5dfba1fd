// The run's opt-in options, through the program run as a subprocess over a CSV table; outputs are
// read back with plain GDAL and from the files' own bytes. Without an option the output is what a
// run always wrote.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/gdal_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// A table of lines with Z at both ends.
void writeLinesZ(const test::TempDir& dir) {
    test::writeFile(dir.file("t.csv"),
                    "ID,X1,Y1,Z1,X2,Y2,Z2\n"
                    "1,0,0,10,3,4,22\n"
                    "2,100.5,-20.25,-3.5,90,-10,0\n");
}

Args tableArgs(const std::string& output) {
    return {"run", "--table",   "t.csv", "--input",  "t",   "--from-x",
            "X1",  "--from-y",  "Y1",    "--to-x",   "X2",  "--to-y",
            "Y2",  "--records", "all",   "--output", output};
}

Args withZ(Args args) {
    args.insert(args.end(), {"--from-z", "Z1", "--to-z", "Z2"});
    return args;
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int32_t shpShapeType(const std::string& shp) {
    const std::string b = bytesOf(shp);
    std::int32_t type = -1;
    if (b.size() >= 36) std::memcpy(&type, b.data() + 32, 4);  // little-endian on disk and here
    return type;
}

GDALDatasetUniquePtr openVector(const std::string& path) {
    GDALAllRegister();
    return GDALDatasetUniquePtr(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
}

struct LineRead {
    std::vector<double> x, y, z;
    double dist2d, dist3d;
};

std::vector<LineRead> readLines(const std::string& shp, OGRwkbGeometryType* layerType) {
    std::vector<LineRead> lines;
    auto ds = openVector(shp);
    if (!ds) return lines;
    OGRLayer* layer = ds->GetLayer(0);
    *layerType = layer->GetGeomType();
    for (auto& f : *layer) {
        LineRead line{};
        const OGRLineString* g = f->GetGeometryRef()->toLineString();
        for (int i = 0; i < g->getNumPoints(); ++i) {
            line.x.push_back(g->getX(i));
            line.y.push_back(g->getY(i));
            line.z.push_back(g->Is3D() ? g->getZ(i) : NAN);
        }
        line.dist2d = f->GetFieldAsDouble("Dist_2D");
        line.dist3d = f->GetFieldAsDouble("Dist_3D");
        lines.push_back(line);
    }
    return lines;
}

TEST(LineZ, WritesPolyLineZWithTheEndsZAndTheSameFields) {
    test::TempDir dir;
    writeLinesZ(dir);
    Args lineZ = withZ(tableArgs("z.shp"));
    lineZ.push_back("--line-z");
    const auto run = test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", lineZ, dir.path());
    ASSERT_EQ(run.status, 0) << run.describe();
    const auto flat = test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane",
                                       withZ(tableArgs("flat.shp")), dir.path());
    ASSERT_EQ(flat.status, 0) << flat.describe();

    EXPECT_EQ(shpShapeType(dir.file("z.shp")), 13);
    EXPECT_EQ(shpShapeType(dir.file("flat.shp")), 3);
    OGRwkbGeometryType zType = wkbUnknown, flatType = wkbUnknown;
    const auto z = readLines(dir.file("z.shp"), &zType);
    const auto f = readLines(dir.file("flat.shp"), &flatType);
    EXPECT_EQ(zType, wkbLineString25D);
    EXPECT_EQ(flatType, wkbLineString);
    ASSERT_EQ(z.size(), 2u);
    ASSERT_EQ(f.size(), 2u);
    const double ends[2][2] = {{10, 22}, {-3.5, 0}};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(z[i].x, f[i].x);
        EXPECT_EQ(z[i].y, f[i].y);
        ASSERT_EQ(z[i].z.size(), 2u);
        EXPECT_EQ(z[i].z[0], ends[i][0]);
        EXPECT_EQ(z[i].z[1], ends[i][1]);
        EXPECT_EQ(z[i].dist2d, f[i].dist2d);
        EXPECT_EQ(z[i].dist3d, f[i].dist3d);
    }
    EXPECT_DOUBLE_EQ(z[0].dist2d, 5.0);
    EXPECT_DOUBLE_EQ(z[0].dist3d, 13.0);
    // The attributes are the same table; only the shapes differ.
    EXPECT_EQ(bytesOf(dir.file("z.dbf")), bytesOf(dir.file("flat.dbf")));
    EXPECT_EQ(fs::file_size(dir.file("z.shx")), fs::file_size(dir.file("flat.shx")));
    // Each record of two vertices holds their Z and the Z range too: 32 bytes more.
    EXPECT_EQ(fs::file_size(dir.file("z.shp")), fs::file_size(dir.file("flat.shp")) + 2 * 32);
}

TEST(LineZ, FromAPointLayerTakesThePointsZ) {
    test::TempDir dir;
    test::VectorFixture fx;
    fx.layer = "pts";
    fx.geometry = wkbPoint25D;
    fx.epsg = 4326;
    fx.fields = {{"TX", OFTReal}, {"TY", OFTReal}, {"TZ", OFTReal}};
    fx.rows = {{{"11", "51", "80"}, "POINT Z (10 50 120.5)"}, {{"-4", "41", "7"}, "POINT (-3 40)"}};
    test::writeFixture("GPKG", dir.file("p.gpkg"), fx);
    const Args args = {"run",     "--layer",  "p.gpkg",  "--from-x", "[Shape]", "--from-y",
                       "[Shape]", "--from-z", "[Shape]", "--to-x",   "TX",      "--to-y",
                       "TY",      "--to-z",   "TZ",      "--output", "z.shp",   "--line-z"};
    const auto run = test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", args, dir.path());
    ASSERT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(shpShapeType(dir.file("z.shp")), 13);
    OGRwkbGeometryType type = wkbUnknown;
    const auto lines = readLines(dir.file("z.shp"), &type);
    EXPECT_EQ(type, wkbLineString25D);
    ASSERT_EQ(lines.size(), 2u);
    // A point without Z counts as Z 0.
    EXPECT_EQ(lines[0].z, (std::vector<double>{120.5, 80}));
    EXPECT_EQ(lines[1].z, (std::vector<double>{0, 7}));
    EXPECT_EQ(lines[0].x, (std::vector<double>{10, 11}));
}

TEST(LineZ, IsRefusedBeforeTheRunWithoutZInUse) {
    test::TempDir dir;
    writeLinesZ(dir);
    Args args = tableArgs("z.shp");
    args.push_back("--line-z");
    const auto run = test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", args, dir.path());
    EXPECT_EQ(run.status, 2) << run.describe();
    EXPECT_NE(run.err.find("--line-z"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--from-z"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir.file("z.shp")));
    EXPECT_FALSE(fs::exists(dir.file("z.dbf")));
}

// Two ends in lon/lat degrees, with the geodesic distance between them where it is published.
struct GeodesicCase {
    const char* name;
    const char* srs;  // the table's coordinate system; the ends are taken to it when projected
    double lon1, lat1, lon2, lat2;
    std::optional<double> published;  // metres, to the metre
    const char* ellipsoid;            // GeodSolve's -e for it
};

void PrintTo(const GeodesicCase& c, std::ostream* os) { *os << c.name; }

double degrees(int d, int m, int s) { return d + m / 60.0 + s / 3600.0; }

// JFK to Singapore Changi: 40:38:23N 073:46:44W to 01:21:33N 103:59:22E, 15347628 m on WGS84, as
// GeodSolve's manual gives it.
const double kJfkLon = -degrees(73, 46, 44), kJfkLat = degrees(40, 38, 23);
const double kSinLon = degrees(103, 59, 22), kSinLat = degrees(1, 21, 33);
constexpr const char* kWgs84 = "6378137 1/298.257223563";

const GeodesicCase kGeodesicCases[] = {
    {"LonLatWgs84", "EPSG:4326", kJfkLon, kJfkLat, kSinLon, kSinLat, 15347628.0, kWgs84},
    {"WorldMercator", "EPSG:3395", kJfkLon, kJfkLat, kSinLon, kSinLat, 15347628.0, kWgs84},
    {"Utm32North", "EPSG:32632", 7.5, 45.0, 9.25, 46.2, std::nullopt, kWgs84},
    {"LonLatEd50", "EPSG:4230", kJfkLon, kJfkLat, kSinLon, kSinLat, std::nullopt, "6378388 1/297"},
};

// The ends in the case's system, as GDAL projects them, in GIS order.
std::vector<double> endsIn(const GeodesicCase& c) {
    OGRSpatialReference lonLat, target;
    lonLat.importFromEPSG(4326);
    target.SetFromUserInput(c.srs);
    lonLat.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    double x[2] = {c.lon1, c.lon2}, y[2] = {c.lat1, c.lat2};
    if (target.IsProjected()) {
        std::unique_ptr<OGRCoordinateTransformation> t(
            OGRCreateCoordinateTransformation(&lonLat, &target));
        if (!t || !t->Transform(2, x, y)) throw std::runtime_error("cannot project the ends");
    }
    return {x[0], y[0], x[1], y[1]};
}

std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// GeodSolve's inverse solution in metres; nothing when it is not installed.
std::optional<double> geodSolve(const GeodesicCase& c) {
    const std::string command = "echo " + number(c.lat1) + " " + number(c.lon1) + " " +
                                number(c.lat2) + " " + number(c.lon2) + " | GeodSolve -i -p 9 -e " +
                                c.ellipsoid + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    if (::pclose(pipe) != 0 || !read) return std::nullopt;
    double azi1 = 0, azi2 = 0, s12 = 0;
    std::istringstream in(line);
    if (!(in >> azi1 >> azi2 >> s12)) return std::nullopt;
    return s12;
}

Args geodesicRun(const GeodesicCase& c, const std::string& output) {
    Args args = tableArgs(output);
    args.insert(args.end(), {"--srs", c.srs, "--geodesic", "--quiet"});
    return args;
}

class Geodesic : public ::testing::TestWithParam<GeodesicCase> {};

TEST_P(Geodesic, AddsTheEndsDistanceOnTheEllipsoidInMetres) {
    const GeodesicCase& c = GetParam();
    test::TempDir dir;
    const std::vector<double> e = endsIn(c);
    test::writeFile(dir.file("t.csv"), "ID,X1,Y1,X2,Y2\n1," + number(e[0]) + "," + number(e[1]) +
                                           "," + number(e[2]) + "," + number(e[3]) + "\n");
    const auto run =
        test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", geodesicRun(c, "g.shp"), dir.path());
    ASSERT_EQ(run.status, 0) << run.describe();

    auto ds = openVector(dir.file("g.shp"));
    ASSERT_TRUE(ds);
    OGRLayer* layer = ds->GetLayer(0);
    const OGRFeatureDefn* defn = layer->GetLayerDefn();
    const int geod = defn->GetFieldIndex("Dist_Geod");
    ASSERT_GE(geod, 0);
    // After the Dist fields, typed as Dist_2D.
    const int dist2d = defn->GetFieldIndex("Dist_2D");
    EXPECT_EQ(geod, dist2d + 1);
    EXPECT_EQ(geod + 1, defn->GetFieldIndex("From_X"));
    EXPECT_EQ(defn->GetFieldDefn(geod)->GetType(), OFTReal);
    EXPECT_EQ(defn->GetFieldDefn(geod)->GetWidth(), defn->GetFieldDefn(dist2d)->GetWidth());
    EXPECT_EQ(defn->GetFieldDefn(geod)->GetPrecision(), defn->GetFieldDefn(dist2d)->GetPrecision());
    OGRFeatureUniquePtr f(layer->GetNextFeature());
    ASSERT_TRUE(f);
    const double ours = f->GetFieldAsDouble(geod);
    // The planar distance stays as it is.
    EXPECT_NEAR(f->GetFieldAsDouble(dist2d), std::hypot(e[2] - e[0], e[3] - e[1]), 1e-6);
    if (c.published) {
        EXPECT_NEAR(ours, *c.published, 0.5);
    }

    const std::optional<double> theirs = geodSolve(c);
    if (!theirs) GTEST_SKIP() << "GeodSolve (geographiclib-tools) is not installed";
    EXPECT_NEAR(ours, *theirs, 0.001)
        << "ours " << number(ours) << ", GeodSolve " << number(*theirs);
}

INSTANTIATE_TEST_SUITE_P(Cases, Geodesic, ::testing::ValuesIn(kGeodesicCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GeodesicRefused, WithoutACoordinateSystemBeforeTheRun) {
    test::TempDir dir;
    writeLinesZ(dir);
    // A point shapefile without a .prj.
    test::VectorFixture fx;
    fx.layer = "pts";
    fx.geometry = wkbPoint;
    fx.fields = {{"TX", OFTReal}, {"TY", OFTReal}};
    fx.rows = {{{"1", "1"}, "POINT (0 0)"}};
    test::writeFixture("ESRI Shapefile", dir.file("pts.shp"), fx);
    const Args layer = {"run",      "--layer",  "pts.shp", "--from-x", "[Shape]",
                        "--from-y", "[Shape]",  "--to-x",  "TX",       "--to-y",
                        "TY",       "--output", "g.shp"};
    for (Args args : {tableArgs("g.shp"), layer}) {
        SCOPED_TRACE(args[1]);
        args.push_back("--geodesic");
        const auto run = test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", args, dir.path());
        EXPECT_EQ(run.status, 2) << run.describe();
        EXPECT_NE(run.err.find("--geodesic"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--srs"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("has none"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;  // the dialog did not run
        EXPECT_FALSE(fs::exists(dir.file("g.shp")));
    }
}

TEST(GeodesicWithZ, ComesAfterDist3D) {
    test::TempDir dir;
    writeLinesZ(dir);
    Args args = withZ(tableArgs("g.shp"));
    args.insert(args.end(), {"--srs", "EPSG:4326", "--geodesic"});
    const auto run = test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", args, dir.path());
    ASSERT_EQ(run.status, 0) << run.describe();
    auto ds = openVector(dir.file("g.shp"));
    ASSERT_TRUE(ds);
    const OGRFeatureDefn* defn = ds->GetLayer(0)->GetLayerDefn();
    EXPECT_EQ(defn->GetFieldIndex("Dist_Geod"), defn->GetFieldIndex("Dist_3D") + 1);
    EXPECT_EQ(defn->GetFieldIndex("Dist_3D"), defn->GetFieldIndex("Dist_2D") + 1);
}

// A table of five lines, three of them bad: a null coordinate, text in a number column, and a
// coordinate past the range of a double, which the shapefile cannot hold.
void writeBadRows(const test::TempDir& dir) {
    test::writeFile(dir.file("t.csv"),
                    "ID,Name,X1,Y1,X2,Y2\n"
                    "1,a,0,0,3,4\n"
                    "2,b,,0,1,1\n"
                    "3,c,abc,0,1,1\n"
                    "4,d,1,1,2,2\n"
                    "5,e,1e400,1,2,2\n");
    test::writeFile(dir.file("t.csvt"), "Integer,String,Real,Real,Real,Real\n");
}

std::vector<int> writtenIds(const std::string& shp) {
    std::vector<int> ids;
    auto ds = openVector(shp);
    if (!ds) return ids;
    for (auto& f : *ds->GetLayer(0)) ids.push_back(f->GetFieldAsInteger("ID"));
    return ids;
}

TEST(SkipBadRecords, LeavesOutAndTellsEachBadRecordAndWritesTheRest) {
    test::TempDir dir;
    writeBadRows(dir);
    Args args = tableArgs("o.shp");
    args.push_back("--skip-bad-records");
    const auto run = test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", args, dir.path());
    ASSERT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(writtenIds(dir.file("o.shp")), (std::vector<int>{1, 4}));
    // Each told with its object id, and where the tool read it, the field and the value.
    const std::vector<std::string> told = {
        "quorvane: skipped the record with object id 2, field \"X1\", value \"null\": Invalid use "
        "of Null",
        "object id 3 does not read as the source holds it",
        "quorvane: skipped the record with object id 5, field \"X1\"",
        "the value \"1e400\" of field X1 is no finite number",
    };
    for (const auto& t : told)
        EXPECT_NE(run.err.find(t), std::string::npos) << t << "\n" << run.err;
    EXPECT_NE(run.out.find("wrote "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  skipped: 3 records"), std::string::npos) << run.out;
    // The files agree with each other: plain GDAL reads the two lines, the index has two entries.
    EXPECT_EQ(fs::file_size(dir.file("o.shx")), 100u + 2 * 8);
}

// GDAL's CSV driver warns of the first value of a layer that does not fit its type and leaves the
// field empty, and says nothing of the next ones; a row of more or fewer values than the header
// names shifts or drops values without a word. Each such record is refused, whichever comes when.
TEST(SkipBadRecords, EveryValueNotAsTheFileHoldsItIsTold) {
    test::TempDir dir;
    test::writeFile(dir.file("t.csv"),
                    "ID,N,R,X1,Y1,X2,Y2\n"
                    "1,abc,1.255,0,0,3,4\n"
                    "2,def,2.555,0,0,3,4\n"
                    "3,7,1.25,500000,5,0,3,4\n"
                    "4,8,1.5,0,0,3\n"
                    "5,2147483648,1,0,0,3,4\n"
                    "6,9,2.555,0,0,3,4\n"
                    "7,2147483649,1,0,0,3,4\n");
    test::writeFile(dir.file("t.csvt"), "Integer,Integer,Real(6.2),Real,Real,Real,Real\n");
    Args args = tableArgs("o.shp");
    args.push_back("--skip-bad-records");
    const auto run = test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", args, dir.path());
    ASSERT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(writtenIds(dir.file("o.shp")), (std::vector<int>{6}));
    const std::vector<std::string> told = {
        "quorvane: skipped the record with object id 1",
        "the value \"def\" of field N is no Integer",
        "object id 3 does not read as the source holds it: it holds 8 values where the header "
        "names 7 columns",
        "object id 4 does not read as the source holds it: it holds 6 values where the header "
        "names 7 columns",
        "object id 5 does not read as the source holds it",
    };
    for (const auto& t : told)
        EXPECT_NE(run.err.find(t), std::string::npos) << t << "\n" << run.err;
    // A last record the driver refuses is passed over in the second reading too: the file is
    // read to its end.
    EXPECT_EQ(run.err.find("could not be read to its end"), std::string::npos) << run.err;
    // The decimals past the declared two arrive too: 2.555 is no 2.56.
    auto ds = openVector(dir.file("o.shp"));
    ASSERT_TRUE(ds);
    for (auto& f : *ds->GetLayer(0)) EXPECT_EQ(f->GetFieldAsDouble("R"), 2.555);

    // Without the option the ragged row ends the run, as any bad record does.
    test::writeFile(dir.file("t.csv"), "ID,N,R,X1,Y1,X2,Y2\n1,7,1.25,500000,5,0,3,4\n");
    const auto strict =
        test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", tableArgs("p.shp"), dir.path());
    EXPECT_EQ(strict.status, 1) << strict.describe();
    EXPECT_NE(strict.err.find("it holds 8 values where the header names 7 columns"),
              std::string::npos)
        << strict.err;
}

// A read error of the input while the records are read: GDAL's file layer takes a read that
// fails midway for a short one, and its CSV driver reads on, giving a record cut there. The run
// ends as a read failure, never with a value cut short and exit 0, also when it leaves bad
// records out. GDAL's reading makes about 80 000 reads of this file, the first half of them to
// type its columns; a failing read of the check's own names its cause. The fault is a short
// read (half of what was asked).
TEST(SkipBadRecords, AReadErrorOfTheInputEndsTheRun) {
    test::TempDir dir;
    std::string rows = "ID,X1,Y1,X2,Y2\n";
    for (int i = 1; i <= 20000; ++i)
        rows += std::to_string(i) + ",512000.125,5400233.125,512030.5,5402040.25\n";
    test::writeFile(dir.file("t.csv"), rows);
    const auto runFailing = [&](const std::string& at, bool skip, bool driver = false) {
        Args args{driver ? "QUORVANE_CSV_READER=gdal" : "QUORVANE_CSV_READER=",
                  "LD_PRELOAD=" FAILING_CALLS_LIBRARY,
                  "ASAN_OPTIONS=verify_asan_link_order=0",
                  "FAILING_CALL=read",
                  "FAILING_CALL_PATH=t.csv",
                  "FAILING_CALL_ERRNO=EIO",
                  "FAILING_CALL_AT=" + at,
                  QUORVANE_BINARY_DIR "/bin/quorvane"};
        const Args run = tableArgs("o" + at + (skip ? "s" : "") + ".shp");
        args.insert(args.end(), run.begin(), run.end());
        if (skip) args.push_back("--skip-bad-records");
        return test::runProgram("/usr/bin/env", args, dir.path());
    };
    // The check's reads are logged with the file's path, GDAL's stdio reads as "stream".
    const std::string log = dir.file("reads.log");
    Args logged{"LD_PRELOAD=" FAILING_CALLS_LIBRARY,
                "ASAN_OPTIONS=verify_asan_link_order=0",
                "FAILING_CALL=read",
                "FAILING_CALL_PATH=t.csv",
                "FAILING_CALL_LOG=" + log,
                QUORVANE_BINARY_DIR "/bin/quorvane"};
    const Args plain = tableArgs("logged.shp");
    logged.insert(logged.end(), plain.begin(), plain.end());
    ASSERT_EQ(test::runProgram("/usr/bin/env", logged, dir.path()).status, 0);
    std::ifstream in(log);
    std::size_t n = 0, lastOwn = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        if (line != "read stream") lastOwn = n;
    }
    ASSERT_GT(lastOwn, 0u);
    const auto own = runFailing(std::to_string(lastOwn), false);
    EXPECT_EQ(own.status, 1) << own.describe();
    EXPECT_NE(own.err.find("could not be read to its end: reading stopped at byte"),
              std::string::npos)
        << own.describe();
    EXPECT_NE(own.err.find("Input/output error"), std::string::npos) << own.describe();
    // Our own reader's reads of the records, in the middle of the file, the same.
    const auto middle = runFailing(std::to_string(lastOwn - 4), false);
    EXPECT_EQ(middle.status, 1) << middle.describe();
    EXPECT_NE(middle.err.find("could not be read to its end: reading stopped at byte"),
              std::string::npos)
        << middle.describe();

    // GDAL's reads of the records' pass (the driver reading the file), from its first quarter to
    // its last few, that lose data: a short read GDAL reads on after loses nothing, and the run
    // rightly ends well.
    for (const char* at : {"50000", "60000", "70000", "79990"}) {
        for (const bool skip : {false, true}) {
            SCOPED_TRACE(std::string("read ") + at + " of " + std::to_string(n) +
                         (skip ? ", skipping bad records" : ""));
            const auto r = runFailing(at, skip, true);
            EXPECT_EQ(r.status, 1) << r.describe();
            EXPECT_NE(r.err.find("Reading the records failed (driver CSV, dataset t.csv, layer t)"),
                      std::string::npos)
                << r.describe();
        }
    }
}

TEST(SkipBadRecords, WithoutTheOptionTheFirstBadRecordEndsTheRun) {
    test::TempDir dir;
    writeBadRows(dir);
    const auto run =
        test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", tableArgs("o.shp"), dir.path());
    EXPECT_EQ(run.status, 1) << run.describe();
    EXPECT_NE(run.err.find("Invalid use of Null (record with object id 2)"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("skipped"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("wrote "), std::string::npos) << run.out;
}

TEST(SkipBadRecords, NoLineWrittenFailsTheRunWithTheReasons) {
    test::TempDir dir;
    test::writeFile(dir.file("t.csv"), "ID,X1,Y1,X2,Y2\n1,,0,1,1\n2,0,,1,1\n");
    test::writeFile(dir.file("t.csvt"), "Integer,Real,Real,Real,Real\n");
    Args args = tableArgs("o.shp");
    args.push_back("--skip-bad-records");
    const auto run = test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", args, dir.path());
    EXPECT_EQ(run.status, 1) << run.describe();
    EXPECT_NE(run.err.find("object id 1, field \"X1\""), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("object id 2, field \"Y1\""), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no line was written"), std::string::npos) << run.err;
    EXPECT_EQ(writtenIds(dir.file("o.shp")), std::vector<int>{});
}

TEST(SkipBadRecords, AFailedWriteOfTheFileSystemStillEndsTheRun) {
    test::TempDir dir;
    std::string text = "ID,Name,X1,Y1,X2,Y2\n";
    for (int i = 0; i < 20; ++i) text += std::to_string(i) + ",n,0,0,1,1\n";
    test::writeFile(dir.file("t.csv"), text);
    test::writeFile(dir.file("t.csvt"), "Integer,String(200),Real,Real,Real,Real\n");
    // The shell counts the limit in blocks of 512 bytes; a write past 4096 bytes fails.
    Args args{"-c", "ulimit -f 8 && trap '' XFSZ && exec \"$0\" \"$@\"",
              QUORVANE_BINARY_DIR "/bin/quorvane"};
    Args run = tableArgs("o.shp");
    run.push_back("--skip-bad-records");
    args.insert(args.end(), run.begin(), run.end());
    const auto r = test::runProgram("/bin/sh", args, dir.path());
    EXPECT_EQ(r.status, 1) << r.describe();
    EXPECT_NE(r.err.find("the file size limit of the process (ulimit -f) is 4096 bytes"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("the output holds the first 8 records"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("skipped the record"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("wrote "), std::string::npos) << r.out;
}

// The same four lines as a GeoPackage table, whose record count GDAL keeps, and as a CSV table,
// whose count would take reading it; one of them with a null coordinate.
struct ProgressCase {
    const char* name;
    const char* source;
    bool skipBadRecords;
    const char* lastLine;  // without the rate
    // With --records, the source through a map document that selects two of its rows.
    const char* records = nullptr;
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

const ProgressCase kProgressCases[] = {
    {"CountKept", "t.gpkg", false, "quorvane: 4 of 4 records (100%)"},
    {"CountUnknown", "t.csv", false, "quorvane: 4 records"},
    {"SkippedCountAsDone", "bad.gpkg", true, "quorvane: 4 of 4 records (100%)"},
    {"SelectionOfACsv", "t.csv", false, "quorvane: 2 of 2 records (100%)", "selected"},
    // The dialog counts the rows of a table with a selection: that count is the total.
    {"AllOfACsvWithASelection", "t.csv", false, "quorvane: 4 of 4 records (100%)", "all"},
};

void writeProgressSources(const test::TempDir& dir) {
    test::writeFile(dir.file("t.csv"),
                    "ID,X1,Y1,X2,Y2\n1,0,0,1,1\n2,0,0,2,2\n3,0,0,3,3\n4,0,0,4,4\n");
    test::writeFile(dir.file("t.csvt"), "Integer,Real,Real,Real,Real\n");
    for (const char* name : {"t", "bad"}) {
        test::VectorFixture fx;
        fx.layer = name;
        fx.fields = {
            {"ID", OFTInteger}, {"X1", OFTReal}, {"Y1", OFTReal}, {"X2", OFTReal}, {"Y2", OFTReal}};
        for (int i = 1; i <= 4; ++i) {
            std::optional<std::string> x1 = "0";
            if (std::string(name) == "bad" && i == 2) x1.reset();
            fx.rows.push_back({{std::to_string(i), x1, "0", std::to_string(i), "1"}});
        }
        test::writeFixture("GPKG", dir.file(std::string(name) + ".gpkg"), fx);
    }
}

class Progress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(Progress, ShowsRecordsDoneOfTheTotalWithTheRateOnStandardErrorOnly) {
    const ProgressCase& c = GetParam();
    test::TempDir dir;
    writeProgressSources(dir);
    Args args = {"run",    "--table", c.source, "--from-x", "X1",       "--from-y", "Y1",
                 "--to-x", "X2",      "--to-y", "Y2",       "--output", "o.shp",    "--progress"};
    if (c.skipBadRecords) args.push_back("--skip-bad-records");
    if (c.records) {
        test::writeFile(dir.file("m.json"), std::string(R"({"maps": [{"tables": [{"source": ")") +
                                                c.source + R"(", "selection": [1, 3]}]}]})");
        args[1] = "--map";
        args[2] = "m.json";
        args.insert(args.end(), {"--records", c.records});
    }
    const auto run = test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", args, dir.path());
    ASSERT_EQ(run.status, 0) << run.describe();
    const std::regex last(
        "^" + std::regex_replace(std::string(c.lastLine), std::regex(R"([()%])"), R"(\$&)") +
        ", [0-9]+ records/s$");
    bool found = false;
    for (const auto& line : test::linesOf(run.err)) found = found || std::regex_match(line, last);
    EXPECT_TRUE(found) << c.lastLine << "\n" << run.err;
    // The transcript and the summary hold no progress.
    EXPECT_EQ(run.out.find("records/s"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("msgbox"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, Progress, ::testing::ValuesIn(kProgressCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressOff, WithoutTheOptionNoTerminalShowsNone) {
    test::TempDir dir;
    writeProgressSources(dir);
    const Args args = {"run",    "--table", "t.gpkg", "--from-x", "X1",       "--from-y", "Y1",
                       "--to-x", "X2",      "--to-y", "Y2",       "--output", "o.shp"};
    const auto run = test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", args, dir.path());
    ASSERT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(run.err.find("records/s"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("records/s"), std::string::npos) << run.out;
}

}  // namespace
