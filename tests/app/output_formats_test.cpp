// Outputs through GDAL's vector drivers (--format): the program runs as a subprocess over a
// GeoPackage point layer, and each output is read back with plain GDAL and compared value by
// value with the input as plain GDAL reads it. A format that has a type keeps it; CSV, which has
// none, holds each value as a text that reads back as the value.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/gdal_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/value_table.h"

namespace {

namespace fs = std::filesystem;
using test::Args;
using test::kPoints;
using test::Layer;
using test::operator+;
using test::points;
using test::readLayer;
using test::Record;

struct Format {
    const char* driver;
    const char* file;
    // The types the read-back shows for the 64-bit integer, the date and the date-time; none for
    // a format of no types.
    std::optional<std::array<OGRFieldType, 3>> types;
};

class OutputFormat : public ::testing::TestWithParam<Format> {};

TEST_P(OutputFormat, HoldsEveryValueAsTheInputHasIt) {
    const Format& f = GetParam();
    test::TempDir dir;
    points(dir);
    const auto r =
        test::runToOutput(kPoints + Args{"--format", f.driver, "--quiet"}, f.file, dir.path());
    ASSERT_EQ(r.status, 0) << r.describe();

    const Layer input = readLayer(dir.file("pts.gpkg"), "pts", {});
    const Layer output = readLayer(dir.file(f.file), "", input.types);
    ASSERT_EQ(output.records.size(), input.records.size());
    for (const auto& [k, in] : input.records) {
        SCOPED_TRACE("record k=" + k);
        ASSERT_EQ(output.records.count(k), 1u);
        const Record& out = output.records.at(k);
        for (const auto& [name, value] : in) {
            ASSERT_EQ(out.count(name), 1u) << "no field " << name;
            EXPECT_EQ(out.at(name), value) << "field " << name;
        }
    }
    // The lines' ends exactly: the point, then (TX, TY).
    EXPECT_EQ(output.lines.at("1"),
              (std::vector<double>{123.12345678901235, -45.000000000000014, 3, 4}));
    EXPECT_EQ(output.lines.at("3"),
              (std::vector<double>{-179.99999999999997, 0.1, -0.5, 89.999999999999986}));
    if (f.types) {
        EXPECT_EQ(output.types.at("big"), (*f.types)[0]);
        EXPECT_EQ(output.types.at("d"), (*f.types)[1]);
        EXPECT_EQ(output.types.at("dt"), (*f.types)[2]);
        EXPECT_EQ(output.subtypes.at("b"), OFSTBoolean);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, OutputFormat,
    ::testing::Values(Format{"GPKG", "lines.gpkg", {{OFTInteger64, OFTDate, OFTDateTime}}},
                      // FlatGeobuf has no type of dates alone: they are date-times at midnight.
                      Format{"FlatGeobuf", "lines.fgb", {{OFTInteger64, OFTDateTime, OFTDateTime}}},
                      Format{"GeoJSON", "lines.geojson", {{OFTInteger64, OFTDate, OFTDateTime}}},
                      Format{
                          "GeoJSONSeq", "lines.geojsonl", {{OFTInteger64, OFTDate, OFTDateTime}}},
                      Format{"CSV", "lines.csv", std::nullopt}),
    [](const auto& info) { return std::string(info.param.driver); });

struct Refusal {
    const char* name;
    Args args;
    const char* output;
    const char* says;
};

class OutputFormatRefusal : public ::testing::TestWithParam<Refusal> {};

// Refused before anything is made, with exit 2.
TEST_P(OutputFormatRefusal, EndsTheRunBeforeAnythingIsMade) {
    const Refusal& c = GetParam();
    test::TempDir dir;
    points(dir);
    const auto r = test::runToOutput(kPoints + c.args, c.output, dir.path());
    EXPECT_EQ(r.status, 2) << r.describe();
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        if (e.path().filename() != "pts.gpkg") made.push_back(e.path().filename().string());
    }
    EXPECT_TRUE(made.empty()) << made.front();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputFormatRefusal,
    ::testing::Values(
        Refusal{"ShapefileNameForAGeoPackage",
                {"--format", "GPKG"},
                "x.shp",
                "the output is a line GeoPackage, so its name ends in .gpkg, not .shp"},
        Refusal{"GeoJsonNameForACsv",
                {"--format", "CSV"},
                "x.geojson",
                "its name ends in .csv, not .geojson"},
        Refusal{"DriverOfNoLineLayers",
                {"--format", "XLSX"},
                "x.xlsx",
                "the formats that write a line layer here: GPKG, FlatGeobuf, GeoJSON, GeoJSONSeq, "
                "CSV or PostgreSQL"},
        Refusal{"NoDriver", {"--format", "GeoPackage"}, "x.gpkg", "is no GDAL driver's short name"},
        Refusal{"LayerOfAShapefile",
                {"--output-layer", "legs"},
                "x.shp",
                "a shapefile's layer is named after its file"},
        // The map reads the GeoPackage: nothing is written into it, whatever the layer.
        Refusal{"GeoPackageTheMapReads",
                {"--format", "GPKG", "--output-layer", "legs"},
                "pts.gpkg",
                "This file already exists in the current map"}),
    [](const auto& info) { return std::string(info.param.name); });

// An existing GeoPackage takes the new layer beside its others; a layer of the output's name is
// replaced only after a Yes, and only that layer.
TEST(OutputFormatGeoPackage, ReplacesOnlyTheLayerOfItsNameAfterAYes) {
    test::TempDir dir;
    points(dir);
    test::VectorFixture other;
    other.layer = "other";
    other.geometry = wkbPoint;
    other.fields = {{"v", OFTInteger}};
    other.rows = {{{"5"}, "POINT (1 2)"}};
    test::writeFixture("GPKG", dir.file("out.gpkg"), other);
    const Args gpkg = kPoints + Args{"--format", "GPKG", "--output-layer", "legs", "--quiet"};

    auto r = test::runToOutput(gpkg, "out.gpkg", dir.path());
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_NE(r.out.find("out.gpkg (layer legs): 3 lines"), std::string::npos) << r.out;
    r = test::runToOutput(gpkg, "out.gpkg", dir.path());
    EXPECT_EQ(r.status, 3) << r.describe();
    EXPECT_NE(r.err.find("A layer with this name already exists.  Replace it?"), std::string::npos)
        << r.err;
    r = test::runToOutput(gpkg + Args{"--delete-existing"}, "out.gpkg", dir.path());
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_NE(r.err.find("deleted layer legs of " + dir.file("out.gpkg")), std::string::npos)
        << r.err;

    GDALAllRegister();
    GDALDatasetUniquePtr ds(GDALDataset::Open(dir.file("out.gpkg").c_str(), GDAL_OF_VECTOR));
    ASSERT_TRUE(ds);
    ASSERT_EQ(ds->GetLayerCount(), 2);
    EXPECT_EQ(ds->GetLayerByName("other")->GetFeatureCount(), 1);
    EXPECT_EQ(ds->GetLayerByName("legs")->GetFeatureCount(), 3);
}

struct Failure {
    const char* driver;
    const char* file;
    const char* third;  // the third record's start: its From X and From Y
    const char* says;
};

class OutputFormatFailure : public ::testing::TestWithParam<Failure> {};

// A format of one layer a file is its file: an existing one is deleted after a Yes, as a
// shapefile's files are.
TEST(OutputFormatGeoJson, DeletesAnExistingFileOnlyAfterAYes) {
    test::TempDir dir;
    points(dir);
    test::writeFile(dir.file("out.geojson"), "{}");
    const Args geojson = kPoints + Args{"--format", "GeoJSON", "--quiet"};
    auto r = test::runToOutput(geojson, "out.geojson", dir.path());
    EXPECT_EQ(r.status, 3) << r.describe();
    EXPECT_NE(r.err.find("A file with this name already exists.  Delete it first?"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(test::readFile(dir.file("out.geojson")), "{}");
    r = test::runToOutput(geojson + Args{"--delete-existing"}, "out.geojson", dir.path());
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_NE(r.err.find("deleted " + dir.file("out.geojson")), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("out.geojson: 3 lines"), std::string::npos) << r.out;
}

// A run that fails at a record keeps the records before it, committed and readable.
TEST_P(OutputFormatFailure, KeepsTheRecordsBeforeIt) {
    const Failure& c = GetParam();
    test::TempDir dir;
    test::writeFile(dir.file("in.csv"), std::string("SX,SY,EX,EY\n1,2,3,4\n5,6,7,8\n") + c.third +
                                            ",3,4\n13,14,15,16\n");
    const auto r =
        test::runToOutput({"--table", "in.csv", "--srs", "EPSG:4326", "--from-x", "SX", "--from-y",
                           "SY", "--to-x", "EX", "--to-y", "EY", "--format", c.driver, "--quiet"},
                          c.file, dir.path());
    EXPECT_EQ(r.status, 1) << r.describe();
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("holds the 2 lines written before record 3"), std::string::npos) << r.err;
    GDALAllRegister();
    GDALDatasetUniquePtr ds(GDALDataset::Open(dir.file(c.file).c_str(), GDAL_OF_VECTOR));
    ASSERT_TRUE(ds);
    EXPECT_EQ(ds->GetLayer(0)->GetFeatureCount(), 2);
    if (std::string(c.driver) == "GPKG") {  // indexed as a whole run's layer is
        OGRLayer* index =
            ds->ExecuteSQL("SELECT count(*) FROM rtree_out_Shape WHERE minx = 5", nullptr, nullptr);
        ASSERT_TRUE(index);
        OGRFeatureUniquePtr count(index->GetNextFeature());
        EXPECT_EQ(count->GetFieldAsInteger(0), 1);
        ds->ReleaseResultSet(index);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, OutputFormatFailure,
    ::testing::Values(Failure{"GPKG", "out.gpkg", ",10", "null"},
                      // 17 decimals hold 1e-20 as 0.
                      Failure{"CSV", "out.csv", "1e-20,10",
                              "the coordinate 1e-20 of the line would be written "
                              "as 0.00000000000000000, since CSV keeps 17 decimals"}),
    [](const auto& info) { return std::string(info.param.driver); });

class OutputFormatNan : public ::testing::TestWithParam<Failure> {};

// A real that is no number fails its record where the format would not keep it: GDAL's warning
// (GeoJSON), or SQLite's null (GeoPackage); the record before it stays.
TEST_P(OutputFormatNan, FailsItsRecord) {
    const Failure& c = GetParam();
    test::TempDir dir;
    test::writeFile(dir.file("in.geojson"), R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"TX": 3, "TY": 4, "v": 1.5},
 "geometry": {"type": "Point", "coordinates": [1, 2]}},
{"type": "Feature", "properties": {"TX": 3, "TY": 4, "v": NaN},
 "geometry": {"type": "Point", "coordinates": [1, 2]}}]})");
    const auto r =
        test::runToOutput({"--layer", "in.geojson", "--from-x", "[Shape]", "--from-y", "[Shape]",
                           "--to-x", "TX", "--to-y", "TY", "--format", c.driver, "--quiet"},
                          c.file, dir.path());
    EXPECT_EQ(r.status, 1) << r.describe();
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    GDALAllRegister();
    GDALDatasetUniquePtr ds(GDALDataset::Open(dir.file(c.file).c_str(), GDAL_OF_VECTOR));
    ASSERT_TRUE(ds);
    OGRLayer* layer = ds->GetLayer(0);
    ASSERT_GE(layer->GetFeatureCount(), 1);
    OGRFeatureUniquePtr first(layer->GetNextFeature());
    EXPECT_EQ(first->GetFieldAsDouble("v"), 1.5);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, OutputFormatNan,
    ::testing::Values(Failure{"GPKG", "out.gpkg", "",
                              "field v holds NaN, which GPKG would store as null"},
                      Failure{"GeoJSON", "out.geojson", "", "not written as read (driver GeoJSON"}),
    [](const auto& info) { return std::string(info.param.driver); });

// A map document may name the output's format and layer; --format and --output-layer come
// first, and a document saved after the run names what it wrote.
TEST(OutputFormatDocument, NamesTheFormatAndTheCommandLineComesFirst) {
    test::TempDir dir;
    points(dir);
    test::writeFile(dir.file("map.json"), R"({"maps": [{"layers": [{"source": "pts.gpkg"}]}],)"
                                          R"( "output": {"format": "GPKG", "layer": "legs"}})");
    const Args map = {"--map",  "map.json", "--from-x", "[Shape]", "--from-y", "[Shape]",
                      "--to-x", "TX",       "--to-y",   "TY",      "--quiet"};
    auto r = test::runToOutput(map + Args{"--save-map", "saved.json"}, "out.gpkg", dir.path());
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_NE(r.out.find("out.gpkg (layer legs): 3 lines"), std::string::npos) << r.out;
    EXPECT_NE(test::readFile(dir.file("saved.json"))
                  .find("\"output\": {\n    \"format\": \"GPKG\",\n    \"layer\": \"legs\"\n  }"),
              std::string::npos)
        << test::readFile(dir.file("saved.json"));
    r = test::runToOutput(map + Args{"--format", "GeoJSON", "--output-layer", "other"},
                          "out.geojson", dir.path());
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_NE(r.out.find("wrote " + dir.file("out.geojson") + ": 3 lines"), std::string::npos)
        << r.out;

    test::writeFile(
        dir.file("bad.json"),
        R"({"maps": [{"layers": [{"source": "pts.gpkg"}]}], "output": {"format": "KML"}})");
    r = test::runToOutput({"--map", "bad.json", "--from-x", "[Shape]", "--from-y", "[Shape]",
                           "--to-x", "TX", "--to-y", "TY"},
                          "out.kml", dir.path());
    EXPECT_EQ(r.status, 2) << r.describe();
    EXPECT_NE(r.err.find("bad.json: output: format KML: GDAL's KML driver is none"),
              std::string::npos)
        << r.err;
}

// Names stay whole where the format allows; a name the format keeps for a column of its own is
// renamed and told.
TEST(OutputFormatNames, AreWholeAndTheCsvGeometryColumnIsKept) {
    test::TempDir dir;
    test::writeFile(dir.file("in.csv"),
                    "start easting of the leg,SY,EX,EY,WKT\n1,2,3,4,POINT (1 2)\n");
    const Args table = {"--table",  "in.csv", "--from-x", "start easting of the leg",
                        "--from-y", "SY",     "--to-x",   "EX",
                        "--to-y",   "EY",     "--format", "CSV"};
    const auto r = test::runToOutput(table, "out.csv", dir.path());
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_NE(r.err.find("field \"WKT\" is written as \"WKT_1\": the output keeps a column of its "
                         "own under that name"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("fields: WKT, start easting of the leg, SY, EX, EY, WKT_1"),
              std::string::npos)
        << r.out;
}

}  // namespace
