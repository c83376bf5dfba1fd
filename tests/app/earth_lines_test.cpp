// Lines along the earth through the program: outputs read back with plain GDAL, whatever the
// format; usage the program refuses before any run.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using Args = std::vector<std::string>;

void writeLegs(const test::TempDir& dir) {
    test::writeFile(dir.file("legs.csv"),
                    "ID,LON1,LAT1,Z1,LON2,LAT2,Z2\n"
                    "1,139.78,35.55,0,-122.38,37.62,1000\n"
                    "2,8.57,50.03,100,-73.78,40.64,300\n");
}

// Builds the arguments without touching the disk, so it can also serve while the test parameters
// are set up. The table is named relative to the folder that quorvane() starts the program in.
Args run(const std::string& output, const Args& more) {
    Args args{"run",  "--table",   "legs.csv", "--srs",    "EPSG:4326", "--from-x",
              "LON1", "--from-y",  "LAT1",     "--to-x",   "LON2",      "--to-y",
              "LAT2", "--records", "all",      "--output", output,      "--quiet"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

test::ProgramResult quorvane(const Args& args, const test::TempDir& dir) {
    return test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", args, dir.path());
}

// Both vectors are indexed by ID - 1, so geometries[1] and lineLength[1] belong to the leg with ID
// 2.
struct Read {
    OGRwkbGeometryType layerType = wkbUnknown;
    // These are clones owned here, because the features and the dataset they come from are gone
    // when readBack returns.
    std::vector<std::unique_ptr<OGRGeometry>> geometries;
    // NaN stands for an output that has no Dist_Line field, as distinct from a length of 0.
    std::vector<double> lineLength;
    std::string srsName;
};

// Opens the output with the test's own GDAL, independently of the program, and brings each format
// to the same shape: multi-part lines in ID order.
Read readBack(const std::string& path) {
    GDALAllRegister();
    Read r;
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    // A file that cannot be opened gives an empty result, so callers check the number of
    // geometries or lengths before they index.
    if (!ds) return r;
    OGRLayer* layer = ds->GetLayer(0);
    r.layerType = layer->GetGeomType();
    if (layer->GetSpatialRef()) r.srsName = layer->GetSpatialRef()->GetName();
    // The index is -1 when the field is missing, which the loop below turns into NaN.
    const int lengthField = layer->GetLayerDefn()->GetFieldIndex("Dist_Line");
    // In the order of their ID: FlatGeobuf writes features in the order of its spatial index.
    const int id = layer->GetLayerDefn()->GetFieldIndex("ID");
    for (auto& f : *layer) {
        // ID 1 goes to position 0. An ID of 0 would wrap round to a huge index.
        const auto at = static_cast<std::size_t>(f->GetFieldAsInteger(id) - 1);
        // Features may arrive in any order, so both vectors grow together to the highest ID met so
        // far; a gap would leave a null geometry.
        if (r.geometries.size() <= at) {
            r.geometries.resize(at + 1);
            r.lineLength.resize(at + 1);
        }
        // A shapefile reads a polyline of one part as a line.
        r.geometries[at].reset(
            OGRGeometryFactory::forceToMultiLineString(f->GetGeometryRef()->clone()));
        r.lineLength[at] = lengthField < 0 ? NAN : f->GetFieldAsDouble(lengthField);
    }
    return r;
}

// Each output format holds the Tokyo leg as a line of two parts cut at the antimeridian, the
// Frankfurt leg in one, with Z by distance along.
struct FormatCase {
    const char* name;
    Args options;
    const char* file;
};

class EarthLinesOutput : public testing::TestWithParam<FormatCase> {};

TEST_P(EarthLinesOutput, HoldsTheLegsCutAtTheAntimeridian) {
    test::TempDir dir;
    writeLegs(dir);
    Args more = GetParam().options;
    // The Z options are needed for the layer to have Z at all, and the 200 km limit gives the
    // vertex count checked below.
    more.insert(more.end(), {"--line-type", "geodesic", "--max-segment", "200000", "--from-z", "Z1",
                             "--to-z", "Z2", "--line-z"});
    const auto result = quorvane(run(GetParam().file, more), dir);
    ASSERT_EQ(result.status, 0) << result.describe();
    const Read r = readBack(dir.file(GetParam().file));
    ASSERT_EQ(r.geometries.size(), 2u);
    EXPECT_TRUE(OGR_GT_HasZ(r.layerType));
    const auto* tokyo = r.geometries[0]->toMultiLineString();
    // Asserted before the parts are fetched, because an uncut line would have no second part to
    // look at.
    ASSERT_EQ(tokyo->getNumGeometries(), 2);
    const OGRLineString* east = tokyo->getGeometryRef(0);
    const OGRLineString* west = tokyo->getGeometryRef(1);
    // Compared exactly: the ends have to be the table's own numbers, not the result of a
    // computation along the line.
    EXPECT_EQ(east->getX(0), 139.78);
    // The first part ends at exactly 180 and the second starts at exactly -180, at the same
    // latitude: one point on the earth written in two ways.
    EXPECT_EQ(east->getX(east->getNumPoints() - 1), 180);
    EXPECT_EQ(west->getX(0), -180);
    EXPECT_EQ(west->getY(0), east->getY(east->getNumPoints() - 1));
    EXPECT_EQ(west->getX(west->getNumPoints() - 1), -122.38);
    // 8,200 km in pieces of at most 200 km needs at least 41 segments, so 42 vertices on an uncut
    // line. The cut adds the end of one part and the start of the next.
    EXPECT_GT(east->getNumPoints() + west->getNumPoints(), 42);  // 8 200 km at 200 km at most
    EXPECT_EQ(east->getZ(0), 0);
    EXPECT_EQ(west->getZ(west->getNumPoints() - 1), 1000);
    // Z rises from 0 to 1000 in proportion to distance, so a Z between 300 and 700 at the cut
    // means 30 to 70 percent of the way. Restarting Z in each part would give 0 here.
    EXPECT_GT(west->getZ(0), 300);  // the cut is past a third of the way
    EXPECT_LT(west->getZ(0), 700);
    const auto* frankfurt = r.geometries[1]->toMultiLineString();
    EXPECT_EQ(frankfurt->getNumGeometries(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EarthLinesOutput,
    testing::Values(FormatCase{"Shapefile", {}, "legs.shp"},
                    FormatCase{"GeoPackage", {"--format", "GPKG"}, "legs.gpkg"},
                    FormatCase{"FlatGeobuf", {"--format", "FlatGeobuf"}, "legs.fgb"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EarthLines, RhumbAndGreatCircleLinesHaveTheirLength) {
    test::TempDir dir;
    writeLegs(dir);
    // Both types store their length in Dist_Line. The great circle's tolerance of 15 km leaves
    // room for the radius chosen for the sphere, yet its upper bound of 6,209 km stays well below
    // the rhumb line's 6,517 km, so the two cannot be confused.
    for (const char* type : {"rhumb", "great-circle"}) {
        const std::string out = std::string(type) + ".shp";
        const auto result = quorvane(run(out, {"--line-type", type}), dir);
        ASSERT_EQ(result.status, 0) << result.describe();
        const Read r = readBack(dir.file(out));
        ASSERT_EQ(r.lineLength.size(), 2u);
        // Frankfurt - New York: the rhumb line as RhumbSolve measures it, the great circle shorter.
        if (std::string(type) == "rhumb")
            EXPECT_NEAR(r.lineLength[1], 6517008.406, 0.001);
        else
            EXPECT_NEAR(r.lineLength[1], 6194000, 15000);
    }
}

TEST(EarthLines, TargetSystemHoldsTheLinesAndTheirLengthsStay) {
    test::TempDir dir;
    writeLegs(dir);
    const auto result =
        quorvane(run("merc.shp", {"--line-type", "rhumb", "--t-srs", "EPSG:3395"}), dir);
    ASSERT_EQ(result.status, 0) << result.describe();
    const Read r = readBack(dir.file("merc.shp"));
    ASSERT_EQ(r.geometries.size(), 2u);
    // The name comes from the output's own coordinate system, so it shows that the target was
    // recorded as well as applied.
    EXPECT_EQ(r.srsName, "WGS 84 / World Mercator");
    // A rhumb line is straight in Mercator: every vertex on the chord of its ends.
    const auto* line = r.geometries[1]->toMultiLineString()->getGeometryRef(0);
    const double x0 = line->getX(0), y0 = line->getY(0);
    const double x1 = line->getX(line->getNumPoints() - 1),
                 y1 = line->getY(line->getNumPoints() - 1);
    for (int i = 0; i < line->getNumPoints(); ++i) {
        // The cross product of the chord with the vertex's offset, divided by the chord's length
        // below, is the distance of the vertex from the chord. The tolerance is thus 1 metre in
        // projected units.
        const double cross = (line->getX(i) - x0) * (y1 - y0) - (line->getY(i) - y0) * (x1 - x0);
        EXPECT_NEAR(cross / std::hypot(x1 - x0, y1 - y0), 0, 1.0);
    }
    // The same length as without --t-srs. Measured in the projected plane it would come out
    // longer, because Mercator stretches distances away from the equator.
    EXPECT_NEAR(r.lineLength[1], 6517008.406, 0.001);
}

TEST(EarthLines, MapDocumentLinesAndTheCommandLineWins) {
    test::TempDir dir;
    writeLegs(dir);
    test::writeFile(
        dir.file("map.json"),
        R"({"maps": [{"name": "Layers", "tables": [{"name": "legs", "source": "legs.csv",
                       "spatial_reference": "EPSG:4326"}]}],
                        "lines": {"type": "great-circle", "max_segment": 500000}})");
    // Names no line type and no segment length, so in the first run both can come only from the
    // document.
    const Args choices{"run",      "--map", "map.json", "--input", "legs",   "--from-x", "LON1",
                       "--from-y", "LAT1",  "--to-x",   "LON2",    "--to-y", "LAT2",     "--quiet"};
    auto a = choices;
    a.insert(a.end(), {"--output", "doc.shp"});
    ASSERT_EQ(quorvane(a, dir).status, 0);
    const Read doc = readBack(dir.file("doc.shp"));
    ASSERT_EQ(doc.geometries.size(), 2u);
    EXPECT_FALSE(std::isnan(doc.lineLength[0]));  // Dist_Line: a great circle
    const auto* legs = doc.geometries[1]->toMultiLineString()->getGeometryRef(0);
    // 6,194 / 500 = 12.4, rounded up to 13 segments, which have 14 vertices.
    EXPECT_EQ(legs->getNumPoints(), 14);  // 6 194 km at 500 km at most
    // Starts again from the shared choices, so the first run's output name is not carried over.
    a = choices;
    a.insert(a.end(), {"--output", "cli.shp", "--line-type", "geodesic"});
    ASSERT_EQ(quorvane(a, dir).status, 0);
    const Read cli = readBack(dir.file("cli.shp"));
    EXPECT_TRUE(std::isnan(cli.lineLength[0]));  // no Dist_Line for geodesics
    // The option replaces only the document's type. Its max_segment still holds, so the line again
    // has 14 vertices.
    EXPECT_EQ(cli.geometries[1]->toMultiLineString()->getGeometryRef(0)->getNumPoints(), 14);
}

// The arguments are complete apart from the one fault each case is about, and `says` is the part
// of the message that names that fault.
struct Refusal {
    const char* name;
    Args args;
    const char* says;
};

class EarthLinesRefused : public testing::TestWithParam<Refusal> {};

TEST_P(EarthLinesRefused, BeforeTheRun) {
    test::TempDir dir;
    writeLegs(dir);
    const auto result = quorvane(GetParam().args, dir);
    EXPECT_EQ(result.status, 2) << result.describe();
    EXPECT_NE(result.err.find(GetParam().says), std::string::npos) << result.err;
    // Every case names o.shp as its output, so this shows that the refusal came before the output
    // was made.
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.shp")));
}

// The same column choices as run(), but without --srs. A CSV table brings no coordinate system of
// its own, so options that need one have nothing to start from.
Args noSrs(const Args& more) {
    Args args{"run",    "--table", "legs.csv", "--from-x", "LON1",     "--from-y", "LAT1",
              "--to-x", "LON2",    "--to-y",   "LAT2",     "--output", "o.shp"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Usage, EarthLinesRefused,
    testing::Values(Refusal{"UnknownType", run("o.shp", {"--line-type", "loxodrome"}),
                            "--line-type takes straight, geodesic, great-circle or rhumb"},
                    Refusal{"BadSegment",
                            run("o.shp", {"--line-type", "rhumb", "--max-segment", "0"}),
                            "--max-segment takes a length in metres above 0"},
                    Refusal{"SegmentOfStraightLines", run("o.shp", {"--max-segment", "1000"}),
                            "straight lines have none"},
                    Refusal{"NoCoordinateSystem", noSrs({"--line-type", "geodesic"}), "has none"},
                    Refusal{"TargetWithoutSource", noSrs({"--t-srs", "EPSG:3857"}), "has none"},
                    Refusal{"BadTarget", run("o.shp", {"--t-srs", "EPSG:99999999"}), "--t-srs"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
