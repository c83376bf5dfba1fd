// Outputs through GDAL's vector drivers (--format): the program runs as a subprocess over a
// GeoPackage point layer, and each output is read back with plain GDAL and compared value by
// value with the input as plain GDAL reads it. A format that has a type keeps it; CSV, which has
// none, holds each value as a text that reads back as the value.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/gdal_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test::Args;
using test::operator+;
using Record = std::map<std::string, std::string>;  // canonical text of each field by name

const Args kPoints = {"--layer", "pts.gpkg", "--input",   "pts",    "--from-x",
                      "[Shape]", "--from-y", "[Shape]",   "--to-x", "TX",
                      "--to-y",  "TY",       "--records", "all"};

// 300 bytes of UTF-8: 150 two-byte letters.
std::string utf8Text() {
    std::string text;
    for (int i = 0; i < 150; ++i) text += i % 2 ? "\xC3\xA9" : "\xC5\x93";
    return text;
}

// The input: integers, a 64-bit integer beyond a double's integers, reals of 17 digits, long
// text, dates, date-times, booleans and a whole long field name; the second record null in every
// field.
void points(const test::TempDir& d) {
    test::VectorFixture fx;
    fx.layer = "pts";
    fx.geometry = wkbPoint;
    fx.epsg = 4326;
    fx.fields = {{"k", OFTInteger},
                 {"TX", OFTReal},
                 {"TY", OFTReal},
                 {"n", OFTInteger},
                 {"big", OFTInteger64},
                 {"r", OFTReal},
                 {"t", OFTString},
                 {"d", OFTDate},
                 {"dt", OFTDateTime},
                 {"a_field_name_of_thirty_bytes__", OFTInteger},
                 {"b", OFTInteger, OFSTBoolean}};
    fx.rows = {
        {{"1", "3", "4", "-2147483648", "9007199254740993", "0.12345678901234568", utf8Text(),
          "2024-02-29", "1999-12-31 23:59:59", "10", "1"},
         "POINT (123.12345678901235 -45.000000000000014)"},
        {{"2", "3", "4", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
          std::nullopt, std::nullopt, std::nullopt},
         "POINT (0 0)"},
        {{"3", "-0.5", "89.999999999999986", "7", "-9223372036854775807",
          "-1.0000000000000002e-300", "tab\there, \"quoted\"; and more", "0001-01-01",
          "2020-06-15 12:00:00", "30", "0"},
         "POINT (-179.99999999999997 0.1)"},
    };
    test::writeFixture("GPKG", d.file("pts.gpkg"), fx);
}

std::string shortest(double v) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, p);
}

std::string dateText(int y, int m, int d, int h, int mi, float s) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%06.3f", y, m, d, h, mi, s);
    return buf;
}

// A field's value in one text for any format: numbers as their shortest exact text, dates with
// their time of day. A text field of a format without types (CSV) is read as the type of the
// input's field `as`; text that does not read wholly as one stays as it is, and differs.
std::string canonical(const OGRFeature& f, int i, OGRFieldType as) {
    if (!f.IsFieldSetAndNotNull(i)) return "<null>";
    const OGRFieldType type = f.GetFieldDefnRef(i)->GetType();
    const std::string text = f.GetFieldAsString(i);
    if (type == OFTString && as != OFTString) {
        char* end = nullptr;
        if (as == OFTInteger || as == OFTInteger64) {
            const long long v = std::strtoll(text.c_str(), &end, 10);
            return *end ? "text " + text : std::to_string(v);
        }
        if (as == OFTReal) {
            const double v = std::strtod(text.c_str(), &end);
            return *end ? "text " + text : shortest(v);
        }
        OGRField parsed;
        if (!OGRParseDate(text.c_str(), &parsed, 0)) return "text " + text;
        return dateText(parsed.Date.Year, parsed.Date.Month, parsed.Date.Day, parsed.Date.Hour,
                        parsed.Date.Minute, parsed.Date.Second);
    }
    switch (type) {
        case OFTInteger:
        case OFTInteger64:
            return std::to_string(f.GetFieldAsInteger64(i));
        case OFTReal:
            return shortest(f.GetFieldAsDouble(i));
        case OFTDate:
        case OFTDateTime: {
            int y, m, d, h, mi, tz;
            float s;
            f.GetFieldAsDateTime(i, &y, &m, &d, &h, &mi, &s, &tz);
            return dateText(y, m, d, h, mi, s);
        }
        default:
            return text;
    }
}

struct Layer {
    std::map<std::string, OGRFieldType> types;  // of each field by name
    std::map<std::string, OGRFieldSubType> subtypes;
    std::map<std::string, Record> records;             // by the value of "k"
    std::map<std::string, std::vector<double>> lines;  // the line's x, y, x, y by "k"
};

// A layer as plain GDAL reads it, its values read as the types of `as` (the input's).
Layer readLayer(const std::string& path, const std::string& layerName,
                const std::map<std::string, OGRFieldType>& as) {
    GDALAllRegister();
    const char* const options[] = {"EMPTY_STRING_AS_NULL=YES", nullptr};
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                              nullptr, options, nullptr));
    if (!ds) throw std::runtime_error("GDAL cannot open " + path);
    OGRLayer* layer = layerName.empty() ? ds->GetLayer(0) : ds->GetLayerByName(layerName.c_str());
    if (!layer) throw std::runtime_error(path + " has no layer " + layerName);
    Layer out;
    const OGRFeatureDefn* defn = layer->GetLayerDefn();
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
        out.types[defn->GetFieldDefn(i)->GetNameRef()] = defn->GetFieldDefn(i)->GetType();
        out.subtypes[defn->GetFieldDefn(i)->GetNameRef()] = defn->GetFieldDefn(i)->GetSubType();
    }
    for (auto& feature : *layer) {
        const int key = feature->GetFieldIndex("k");
        const std::string k = feature->GetFieldAsString(key);
        Record& record = out.records[k];
        for (int i = 0; i < feature->GetFieldCount(); ++i) {
            const std::string name = feature->GetFieldDefnRef(i)->GetNameRef();
            const auto input = as.find(name);
            record[name] = canonical(*feature, i, input == as.end() ? OFTString : input->second);
        }
        if (const OGRGeometry* g = feature->GetGeometryRef();
            g && wkbFlatten(g->getGeometryType()) == wkbLineString) {
            for (const OGRPoint& p : *g->toLineString()) {
                out.lines[k].push_back(p.getX());
                out.lines[k].push_back(p.getY());
            }
        }
    }
    return out;
}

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
                "the formats that write a line layer here: GPKG, FlatGeobuf, GeoJSON, GeoJSONSeq "
                "or CSV"},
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
