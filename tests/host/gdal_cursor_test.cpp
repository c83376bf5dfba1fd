#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/gdal/map_builder.h"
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

}  // namespace
