/*
 * Checks how the host presents GDAL sources as fields, values and shapes. The tests write small
 * files into a temporary directory or build in-memory datasets, open them through a MapBuilder,
 * and compare what the host interfaces return with literal tables. Field positions count the
 * object id first and, for a feature class, the shape second, so a source's own columns start at 1
 * or 2. Data goes from the fixture through the builder to a table or feature class, then through a
 * cursor to a row or feature whose values are read by position.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/gdal/map_builder.h"
#include "host/geometry.h"
#include "host/layers.h"
#include "support/gdal_fixture.h"
#include "support/temp_dir.h"

namespace {

using host::Ref;
using host::Variant;

// "name type length/precision/scale" for every field.
std::vector<std::string> describe(const Ref<host::IFields>& fields) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < fields->FieldCount(); ++i) {
        auto f = fields->Field(i);
        // The numeric type code is printed as it stands, so a change in the host's numbering fails
        // the comparison as surely as a wrong type would.
        out.push_back(f->Name() + " " + std::to_string(f->Type()) + " " +
                      std::to_string(f->Length()) + "/" + std::to_string(f->Precision()) + "/" +
                      std::to_string(f->Scale()));
    }
    return out;
}

// The expected lists pin the sizes as well as the types. A numeric column's width lands in the
// precision and a text column's width in the length: N with width 6 gives 0/6/0, while S with
// width 12 gives 12/0/0.
TEST(GdalFields, TypeCodesAndSizesOverRealSources) {
    test::TempDir dir;
    // Without a .csvt the types come from the values. In big, 12345678901 does not fit 32 bits, so
    // the column is expected as code 3 with precision 20, unlike id, which stays code 1. In x, one
    // value with a fraction makes the whole column real.
    test::writeFile(dir.file("wells.csv"),
                    "id,x,label,when,big\n1,1.5,a,2020-01-02,12345678901\n2,2,b,2021-03-04,3\n");
    test::writeFile(dir.file("typed.csv"), "a,b\n1,2\n");
    // The .csvt must win over detection: both columns hold whole numbers, yet a is expected as
    // real (3) and b as text (4).
    test::writeFile(dir.file("typed.csvt"), "\"Real\",\"String\"\n");
    test::writeFixture("ESRI Shapefile", dir.file("plain.dbf"),
                       {.layer = "plain",
                        .fields = {{"N", OFTInteger, OFSTNone, 6},
                                   {"R", OFTReal, OFSTNone, 10, 2},
                                   {"S", OFTString, OFSTNone, 12},
                                   {"D", OFTDate}}});
    test::writeFixture(
        "ESRI Shapefile", dir.file("pts.shp"),
        {.layer = "pts", .geometry = wkbPoint, .fields = {{"V", OFTReal, OFSTNone, 8, 3}}});
    // The layer option names the id column, and the host has to report that name, objid, where
    // sources without one get OID or FID.
    test::writeFixture("GPKG", dir.file("store.gpkg"),
                       {.layer = "sites",
                        .geometry = wkbPoint,
                        .fields = {{"n", OFTInteger}},
                        .layerOptions = {"FID=objid"}});
    test::writeFile(dir.file("f.geojson"),
                    R"({"type":"FeatureCollection","features":[{"type":"Feature",)"
                    R"("properties":{"name":"x","n":3},"geometry":{"type":"Point",)"
                    R"("coordinates":[1,2]}}]})");
    // No widths are given here, so the sizes expected for I64 (precision 20), BOOL (length 1), T
    // (12) and DT (23) are supplied on the host's side and not read from the source.
    const test::VectorFixture subtypes{.geometry = wkbPoint,
                                       .fields = {{"I16", OFTInteger, OFSTInt16},
                                                  {"F32", OFTReal, OFSTFloat32},
                                                  {"I64", OFTInteger64},
                                                  {"BOOL", OFTInteger, OFSTBoolean},
                                                  {"B", OFTBinary},
                                                  {"T", OFTTime},
                                                  {"DT", OFTDateTime},
                                                  {"L", OFTStringList}}};

    struct Case {
        const char* name;
        std::function<Ref<host::IFields>(host::gdal::MapBuilder&)> open;
        std::vector<std::string> fields;
    };
    // The source is captured by copy because opening waits until the loop below, when the
    // temporary string passed in is gone. A reference would dangle.
    auto table = [&](const std::string& source) {
        return
            [source](host::gdal::MapBuilder& b) { return b.addTable(source)->Table()->Fields(); };
    };
    // Going through the feature class adds the Shape field. The GeoPackage is opened both ways
    // below: as a layer it lists objid, Shape, n, and as a table objid, n.
    auto layer = [&](const std::string& source) {
        return [source](host::gdal::MapBuilder& b) {
            return b.addLayer(source)->FeatureClass()->Fields();
        };
    };
    const Case cases[] = {
        {"CSV with detected types",
         table(dir.file("wells.csv")),
         {"OID 6 0/0/0", "id 1 0/0/0", "x 3 0/0/0", "label 4 0/0/0", "when 5 0/0/0",
          "big 3 0/20/0"}},
        {"CSV with a .csvt",
         table(dir.file("typed.csv")),
         {"OID 6 0/0/0", "a 3 0/0/0", "b 4 0/0/0"}},
        {"DBF",
         table(dir.file("plain.dbf")),
         {"OID 6 0/0/0", "N 1 0/6/0", "R 3 0/10/2", "S 4 12/0/0", "D 5 0/0/0"}},
        {"shapefile", layer(dir.file("pts.shp")), {"FID 6 0/0/0", "Shape 7 0/0/0", "V 3 0/8/3"}},
        {"GeoPackage layer",
         layer(dir.file("store.gpkg")),
         {"objid 6 0/0/0", "Shape 7 0/0/0", "n 1 0/0/0"}},
        {"GeoPackage table",
         table(dir.file("store.gpkg") + "|layername=sites"),
         {"objid 6 0/0/0", "n 1 0/0/0"}},
        {"GeoJSON",
         layer(dir.file("f.geojson")),
         {"FID 6 0/0/0", "Shape 7 0/0/0", "name 4 0/0/0", "n 1 0/0/0"}},
        {"in memory",
         [&](host::gdal::MapBuilder& b) {
             return b.addLayer(test::createFixture("Memory", "", subtypes), 0)
                 ->FeatureClass()
                 ->Fields();
         },
         {"FID 6 0/0/0", "Shape 7 0/0/0", "I16 0 0/0/0", "F32 2 0/0/0", "I64 3 0/20/0",
          "BOOL 1 1/0/0", "B 8 0/0/0", "T 4 12/0/0", "DT 5 23/0/0", "L 4 0/0/0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new builder for each case keeps one source from affecting how the next one opens.
        host::gdal::MapBuilder builder;
        EXPECT_EQ(describe(c.open(builder)), c.fields);
    }
}

// Two rows are enough: the first sets a value in each field, the second gives a single unset value
// and leaves out the rest, and both ways of having no value must read as null.
TEST(GdalFields, ReadsEveryTypeAsItsVariant) {
    host::gdal::MapBuilder builder;
    auto layer = builder.addLayer(
        test::createFixture(
            "Memory", "",
            {.geometry = wkbPoint,
             .fields = {{"I16", OFTInteger, OFSTInt16},
                        {"INT", OFTInteger},
                        {"F32", OFTReal, OFSTFloat32},
                        {"R", OFTReal},
                        {"I64", OFTInteger64},
                        {"S", OFTString},
                        {"D", OFTDate},
                        {"DT", OFTDateTime},
                        {"OLD", OFTDateTime},
                        {"T", OFTTime}},
             .rows = {{{"7", "-3", "0.25", "2.5", "12345678901", "text", "2020/01/02",
                        "2020/01/02 06:00:00", "1899/12/29 06:00:00", "18:00:00"}},
                      {{std::nullopt}}}}),
        0);
    auto fc = layer->FeatureClass();
    // The false asks for rows that are not recycled. Both features are read after the cursor has
    // reached its end, so they must not share storage that a later NextFeature overwrites.
    auto cursor = fc->Search(nullptr, false);
    auto first = cursor->NextFeature();
    auto second = cursor->NextFeature();
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(cursor->NextFeature());

    struct Case {
        const char* field;
        Variant first, second;
    };
    // Dates are day counts from 1899-12-30, with the time as a fraction: 2020-01-02 is 43832, and
    // 06:00 adds 0.25. Before the epoch the fraction still counts away from zero, so 1899-12-29
    // 06:00 is -1.25 and not -0.75. The rows carry no geometry, and Shape is then a default
    // Variant, where unset fields give null.
    const Case cases[] = {
        {"FID", Variant(std::int32_t{0}), Variant(std::int32_t{1})},
        {"Shape", Variant(), Variant()},
        {"I16", Variant(std::int16_t{7}), Variant::null()},
        {"INT", Variant(std::int32_t{-3}), Variant::null()},
        {"F32", Variant(0.25f), Variant::null()},
        {"R", Variant(2.5), Variant::null()},
        {"I64", Variant(std::int64_t{12345678901}), Variant::null()},
        {"S", Variant("text"), Variant::null()},
        {"D", Variant(host::Date{43832}), Variant::null()},
        {"DT", Variant(host::Date{43832.25}), Variant::null()},
        {"OLD", Variant(host::Date{-1.25}), Variant::null()},
        {"T", Variant("18:00:00"), Variant::null()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const std::int32_t i = fc->FindField(c.field);
        // Stops here if the name is not found, since -1 is no position to read a value from.
        ASSERT_GE(i, 0);
        EXPECT_EQ(first->Value(i), c.first);
        EXPECT_EQ(second->Value(i), c.second);
    }
}

// The file has two columns, so with the object id in front the valid positions are 0 to 2. Lookup
// ignores case but needs the whole name: alph does not find Alpha.
TEST(GdalFields, LooksUpNamesIgnoringCaseAndRefusesPositionsOutside) {
    test::TempDir dir;
    test::writeFile(dir.file("t.csv"), "Alpha,beta\n1,2\n");
    host::gdal::MapBuilder builder;
    auto table = builder.addTable(dir.file("t.csv"))->Table();
    EXPECT_EQ(table->FindField("ALPHA"), 1);
    EXPECT_EQ(table->FindField("Beta"), 2);
    EXPECT_EQ(table->Fields()->FindField("oid"), 0);
    EXPECT_EQ(table->FindField("gamma"), -1);
    EXPECT_EQ(table->FindField("alph"), -1);

    auto row = table->Search(nullptr, true)->NextRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Value(1), Variant(std::int32_t{1}));
    // These are the nearest positions outside the range on either side. Reading and writing must
    // refuse them alike, with a message that contains the position.
    for (std::int32_t bad : {-1, 3}) {
        SCOPED_TRACE(bad);
        for (bool write : {false, true}) {
            try {
                if (write) {
                    row->SetValue(bad, Variant(1.0));
                } else {
                    row->Value(bad);
                }
                ADD_FAILURE() << "no failure";
            } catch (const host::HostError& e) {
                EXPECT_EQ(e.number(), host::err::kHostInvalidArgument);
                EXPECT_NE(e.description().find(std::to_string(bad)), std::string::npos);
            }
        }
    }
}

TEST(GdalFields, ShapesOfFeatures) {
    host::gdal::MapBuilder builder;
    // The unknown geometry type lets one layer hold points, a line and a polygon. The checks below
    // take the features in row order, so adding or moving a row shifts what follows.
    auto layer = builder.addLayer(test::createFixture("Memory", "",
                                                      {.geometry = wkbUnknown,
                                                       .rows = {{{}, "POINT (1 2)"},
                                                                {{}, "POINT Z (1 2 3)"},
                                                                {{}, "LINESTRING (0 0,1 1,5 6)"},
                                                                {{}, "POLYGON ((0 0,1 0,1 1,0 0))"},
                                                                {{}, ""}}}),
                                  0);
    auto cursor = layer->Search(nullptr, true);

    auto flat = cursor->NextFeature()->Shape().As<host::IPoint>();
    EXPECT_EQ(flat->X(), 1);
    EXPECT_EQ(flat->Y(), 2);
    // NaN is unequal to itself, so the missing Z is compared by its bits. This also pins the exact
    // quiet NaN pattern.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(flat->Z()), 0x7FF8000000000000u);

    EXPECT_EQ(cursor->NextFeature()->Shape().As<host::IPoint>()->Z(), 3);

    auto line = cursor->NextFeature()->Shape().As<host::IPolyline>();
    EXPECT_EQ(line->FromPoint()->X(), 0);
    EXPECT_EQ(line->ToPoint()->X(), 5);
    EXPECT_EQ(line->ToPoint()->Y(), 6);

    auto polygon = cursor->NextFeature()->Shape();
    EXPECT_EQ(polygon->GeometryType(), host::kGeometryPolygon);
    EXPECT_FALSE(polygon.Is<host::IPoint>());

    // A feature without geometry is still delivered; its shape is nothing. The end of the cursor
    // differs in that the feature itself is missing.
    EXPECT_TRUE(cursor->NextFeature()->Shape().isNothing());
    EXPECT_FALSE(cursor->NextFeature());
}

}  // namespace
