#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/gdal/map_builder.h"
#include "host/geometry.h"
#include "host/layers.h"
#include "host/selection.h"
#include "support/gdal_fixture.h"
#include "support/temp_dir.h"

namespace {

using host::Ref;
using host::Variant;

// Six points whose V is their object id plus one.
class GdalCursor : public ::testing::Test {
protected:
    void SetUp() override {
        test::VectorFixture fx{.layer = "pts", .geometry = wkbPoint, .fields = {{"V", OFTInteger}}};
        for (int v = 1; v <= 6; ++v) {
            fx.rows.push_back({{std::to_string(v)}, "POINT (" + std::to_string(v) + " 0)"});
        }
        test::writeFixture("ESRI Shapefile", source(), fx);
    }
    std::string source() const { return dir_.file("pts.shp"); }

    static int v(const Ref<host::IRowBuffer>& row) {
        return row->Value(row->Fields()->FindField("V")).toLong();
    }
    template <class Next>
    static std::vector<int> drain(Next next) {
        std::vector<int> out;
        while (auto row = next()) out.push_back(v(row));
        return out;
    }

    test::TempDir dir_;
    host::gdal::MapBuilder builder_;
};

TEST_F(GdalCursor, RecyclingRefillsOneRowObject) {
    auto table = builder_.addTable(source())->Table();
    auto fc = builder_.addLayer(source())->FeatureClass();
    for (bool recycling : {true, false}) {
        SCOPED_TRACE(recycling);
        auto rows = table->Search(nullptr, recycling);
        auto r1 = rows->NextRow();
        auto r2 = rows->NextRow();
        EXPECT_EQ(r1 == r2, recycling);
        EXPECT_EQ(v(r1), recycling ? 2 : 1);
        EXPECT_EQ(v(r2), 2);

        auto features = fc->Search(nullptr, recycling);
        auto f1 = features->NextFeature();
        auto f2 = features->NextFeature();
        EXPECT_EQ(f1 == f2, recycling);
        EXPECT_EQ(f1->Shape().As<host::IPoint>()->X(), recycling ? 2 : 1);
    }
}

TEST_F(GdalCursor, SelectionSearchDeliversTheSelectedInSourceOrder) {
    auto layer = builder_.addLayer(source());
    auto table = builder_.addTable(source());
    builder_.select(layer, {4, 1, 3});
    builder_.selectWhere(table, "V > 4");

    auto layerSelection = layer.As<host::IFeatureSelection>()->SelectionSet();
    EXPECT_EQ(layerSelection->Count(), 3);
    auto features = layerSelection->Search(nullptr, true).As<host::IFeatureCursor>();
    std::vector<std::int32_t> oids;
    while (auto f = features->NextFeature()) oids.push_back(f->OID());
    EXPECT_EQ(oids, (std::vector<std::int32_t>{1, 3, 4}));

    auto tableSelection = table.As<host::ITableSelection>()->SelectionSet();
    EXPECT_EQ(tableSelection->Count(), 2);
    auto rows = tableSelection->Search(nullptr, true);
    EXPECT_EQ(drain([&] { return rows->NextRow(); }), (std::vector<int>{5, 6}));

    builder_.select(table, {});
    EXPECT_FALSE(
        table.As<host::ITableSelection>()->SelectionSet()->Search(nullptr, true)->NextRow());

    try {
        builder_.selectWhere(table, "NOSUCH > 1");
        ADD_FAILURE() << "no failure";
    } catch (const host::HostError& e) {
        EXPECT_LT(e.number(), 0);
        EXPECT_NE(e.description().find("NOSUCH"), std::string::npos) << e.description();
    }
}

TEST_F(GdalCursor, DefinitionQueryRestrictsTheLayerSearchOnly) {
    auto layer = builder_.addLayer(source());
    builder_.setDefinitionQuery(layer, "V >= 3");
    auto viaLayer = layer->Search(nullptr, true);
    EXPECT_EQ(drain([&] { return viaLayer->NextFeature(); }), (std::vector<int>{3, 4, 5, 6}));
    auto viaClass = layer->FeatureClass()->Search(nullptr, true);
    EXPECT_EQ(drain([&] { return viaClass->NextFeature(); }).size(), 6u);
    EXPECT_EQ(layer->FeatureClass()->FeatureCount(nullptr), 6);
}

TEST_F(GdalCursor, ReadersOfOneSourceDoNotDisturbEachOther) {
    auto table = builder_.addTable(source());
    auto layer = builder_.addLayer(source());
    builder_.setDefinitionQuery(layer, "V >= 4");
    builder_.select(layer, {0, 3, 5});  // the query hides object id 0

    auto rows = table->Table()->Search(nullptr, true);
    auto restricted = layer->Search(nullptr, true);
    auto selected = layer.As<host::IFeatureSelection>()->SelectionSet()->Search(nullptr, true);
    std::vector<int> a, b, c;
    for (int step = 0; step < 7; ++step) {
        if (auto r = rows->NextRow()) a.push_back(v(r));
        EXPECT_EQ(table->Table()->RowCount(nullptr), 6);
        if (auto f = restricted->NextFeature()) b.push_back(v(f));
        if (auto s = selected->NextRow()) c.push_back(v(s));
    }
    EXPECT_EQ(a, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(b, (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(c, (std::vector<int>{4, 6}));
}

// The shapes of a layer of any geometry, read ahead with the values: a point with X, Y and its Z
// (none as the empty-Z value, bit for bit), nothing for an empty point or none, a line's ends;
// a shape set on a read feature is what the feature then holds, in both kinds of cursor.
TEST(GdalFeatureShape, ReadAsTheFeatureHoldsItUntilSet) {
    test::VectorFixture fx{.layer = "mixed", .geometry = wkbUnknown, .fields = {{"V", OFTInteger}}};
    fx.rows = {{{"1"}, "POINT Z (1 2 3)"}, {{"2"}, "POINT (4 5)"},
               {{"3"}, "POINT EMPTY"},     {{"4"}, ""},
               {{"5"}, "POINT M (6 7 8)"}, {{"6"}, "LINESTRING (0 0,9 9)"}};
    struct Want {
        bool none;
        host::GeometryKind kind;
        double x, y, z;
    };
    const double noZ = host::Point::noZ();
    const Want want[] = {
        {false, host::kGeometryPoint, 1, 2, 3},   {false, host::kGeometryPoint, 4, 5, noZ},
        {true, host::kGeometryNull, 0, 0, 0},     {true, host::kGeometryNull, 0, 0, 0},
        {false, host::kGeometryPoint, 6, 7, noZ}, {false, host::kGeometryPolyline, 0, 0, 0}};
    host::gdal::MapBuilder builder;
    auto fc = builder.addLayer(test::createFixture("Memory", "", fx), 0)->FeatureClass();
    for (const bool recycling : {true, false}) {
        SCOPED_TRACE(recycling ? "recycling" : "new features");
        auto cursor = fc->Search(nullptr, recycling);
        for (const Want& w : want) {
            auto feature = cursor->NextFeature();
            ASSERT_TRUE(feature);
            const std::int32_t v = feature->Value(feature->Fields()->FindField("V")).toLong();
            SCOPED_TRACE("V " + std::to_string(v));
            auto shape = feature->Shape();
            ASSERT_EQ(!shape, w.none);
            if (w.none) continue;
            EXPECT_EQ(shape->GeometryType(), w.kind);
            if (w.kind == host::kGeometryPoint) {
                auto point = shape.As<host::IPoint>();
                EXPECT_EQ(point->X(), w.x);
                EXPECT_EQ(point->Y(), w.y);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(point->Z()),
                          std::bit_cast<std::uint64_t>(w.z));
                point->SetX(-1);  // a copy: the feature keeps its own
                EXPECT_EQ(feature->Shape().As<host::IPoint>()->X(), w.x);
            }
            auto line =
                std::make_shared<host::Polyline>(host::Point(10, 11, 0), host::Point(12, 13, 0));
            feature->SetShape(line);
            auto now = feature->Shape().As<host::IPolyline>();
            ASSERT_TRUE(now);
            EXPECT_EQ(now->FromPoint()->X(), 10);
            EXPECT_EQ(now->ToPoint()->Y(), 13);
        }
        EXPECT_FALSE(cursor->NextFeature());
    }
}

}  // namespace

// Our own CSV reader gives a record as its id and values; the record is the same as the
// driver's, and a value set on it reads back with the others unchanged, recycled or not.
TEST(GdalCsvRows, OurReadersRecordsReadAndTakeValuesAsTheDriversDo) {
    test::TempDir dir;
    test::writeFile(dir.file("t.csv"), "ID,Name,X,Big\n7,alpha,1.5,9000000000\n8,,2.25,\n");
    test::writeFile(dir.file("t.csvt"), "Integer,String,Real,Integer64\n");
    for (const char* reader : {"own", "gdal"}) {
        ::setenv("QUORVANE_CSV_READER", reader, 1);
        for (const bool recycling : {true, false}) {
            SCOPED_TRACE(std::string(reader) + (recycling ? ", recycling" : ""));
            host::gdal::MapBuilder builder;
            auto table = builder.addTable(dir.file("t.csv"))->Table();
            const auto fields = table->Fields();
            const int id = fields->FindField("ID"), name = fields->FindField("Name"),
                      x = fields->FindField("X"), big = fields->FindField("Big");
            auto rows = table->Search(nullptr, recycling);
            auto first = rows->NextRow();
            ASSERT_TRUE(first);
            EXPECT_EQ(first->OID(), 1);
            EXPECT_EQ(first->Value(name), Variant(std::string("alpha")));
            first->SetValue(x, Variant(3.75));
            EXPECT_EQ(first->Value(x), Variant(3.75));
            EXPECT_EQ(first->Value(id), Variant(std::int32_t{7}));
            EXPECT_EQ(first->Value(name), Variant(std::string("alpha")));
            EXPECT_EQ(first->Value(big), Variant(std::int64_t{9000000000}));
            EXPECT_EQ(first->OID(), 1);
            auto second = rows->NextRow();
            ASSERT_TRUE(second);
            EXPECT_EQ(second->OID(), 2);
            EXPECT_EQ(second->Value(x), Variant(2.25));
            EXPECT_TRUE(second->Value(big).isNull());
            EXPECT_FALSE(rows->NextRow());
        }
    }
    ::unsetenv("QUORVANE_CSV_READER");
}
