// Sources that cannot be opened or read say why, selections stay within what a source holds and a
// layer shows, text GDAL would cut at a NUL is refused, and GDAL's messages stay inside our calls.
#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/gdal/gdal_error.h"
#include "host/gdal/map_builder.h"
#include "host/layers.h"
#include "host/map.h"
#include "host/selection.h"
#include "host/workspace.h"
#include "support/gdal_fixture.h"
#include "support/temp_dir.h"

namespace {

using host::Ref;
using ::testing::HasSubstr;
using namespace std::string_literals;

// The clause is kept as a std::string and handed back whole, so bytes after a NUL in it still
// reach the code that runs the search.
class Where final : public host::IQueryFilter {
public:
    explicit Where(std::string where) : where_(std::move(where)) {}
    std::string WhereClause() const override { return where_; }

private:
    std::string where_;
};

// Takes a std::string rather than a C string: "V > 1\0 OR V > 0"s must arrive with its tail, or
// the NUL cases would test an ordinary filter.
Ref<host::IQueryFilter> where(const std::string& text) { return std::make_shared<Where>(text); }

// The object ids a cursor delivers.
std::vector<std::int64_t> oids(const Ref<host::ICursor>& cursor) {
    // Drains the cursor until NextRow gives a null row, and keeps the order of delivery, so the
    // comparisons below check the order as well as the ids. A read that throws passes through to
    // the caller.
    std::vector<std::int64_t> out;
    while (auto row = cursor->NextRow()) out.push_back(row->OID());
    return out;
}

// Runs the step and gives back the HostError it throws; an exception of another type goes through
// and fails the test. A step that throws nothing yields number 0 and the text "no failure", so a
// check for a negative number or for a reason fails instead of passing unnoticed.
host::HostError failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const host::HostError& e) {
        return e;
    }
    return host::HostError(0, "", "no failure");
}

// wells.csv: object ids 1..5 with V = id; stations.shp: ids 0..3 with ELEV 50, 150, 600, 800;
// garbage.shp that is no shapefile; store.gpkg with one layer "a".
class GdalSources : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeFile(dir_.file("wells.csv"), "V,Name\n1,a\n2,b\n3,c\n4,d\n5,e\n");
        test::VectorFixture stations{
            .layer = "stations", .geometry = wkbPoint, .fields = {{"ELEV", OFTInteger}}};
        // Sets the points side by side: ELEV 50 lies at (0 0) and ELEV 800 at (3 0). The records
        // get their ids in the order they are added here, and the tests count on that order.
        int x = 0;
        for (int elev : {50, 150, 600, 800}) {
            stations.rows.push_back(
                {{std::to_string(elev)}, "POINT (" + std::to_string(x++) + " 0)"});
        }
        test::writeFixture("ESRI Shapefile", dir_.file("stations.shp"), stations);
        test::writeFile(dir_.file("garbage.shp"), "no shapefile at all");
        test::writeFixture("GPKG", dir_.file("store.gpkg"), {.layer = "a", .geometry = wkbPoint});
    }

    // gtest builds a new fixture object for each test, so SetUp writes the files anew and no test
    // works on a directory object another one used.
    test::TempDir dir_;
};

// Adding a source that cannot be opened does not throw: the object comes back with Valid() false,
// and describeSource then tells why. The reason must hold GDAL's own words, or name the layer that
// was asked for.
TEST_F(GdalSources, ASourceThatCannotBeOpenedKeepsGdalsReason) {
    enum class As { Table, Layer, Raster };
    struct Case {
        std::string source;
        As as;
        std::string reason;  // empty: it opens
    };
    // wells.csv stands here both as a raster, which is refused, and as a table, which opens;
    // store.gpkg likewise with a wrong and a right layer name. So the outcome hangs on what is
    // asked of a file, not on the file alone.
    const Case cases[] = {
        {dir_.file("missing.csv"), As::Table, "No such file or directory"},
        {dir_.file("garbage.shp"), As::Layer, "not recognized as a supported file format"},
        {dir_.file("store.gpkg") + "|layername=nope", As::Layer,
         "the dataset holds no layer named \"nope\""},
        {dir_.file("missing.tif"), As::Raster, "No such file or directory"},
        {dir_.file("wells.csv"), As::Raster, "not recognized as a supported file format"},
        {dir_.file("wells.csv"), As::Table, ""},
        {dir_.file("store.gpkg") + "|layername=a", As::Layer, ""},
    };
    host::gdal::MapBuilder builder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        host::gdal::SourceInfo info;
        bool valid = false;
        switch (c.as) {
            case As::Table: {
                auto table = builder.addTable(c.source);
                valid = table->Valid();
                // describeSource must answer true for a source that failed to open too, since that
                // is where its reason is read. A failed ASSERT here leaves the whole test, not
                // just this case.
                ASSERT_TRUE(host::gdal::describeSource(table, info));
                break;
            }
            case As::Layer: {
                auto layer = builder.addLayer(c.source);
                valid = layer->Valid();
                ASSERT_TRUE(host::gdal::describeSource(layer, info));
                break;
            }
            case As::Raster: {
                auto raster = builder.addRaster(c.source);
                valid = raster->Valid();
                ASSERT_TRUE(host::gdal::describeSource(raster, info));
                break;
            }
        }
        EXPECT_EQ(valid, c.reason.empty());
        if (c.reason.empty()) {
            EXPECT_EQ(info.openFailure, "");
        } else {
            EXPECT_THAT(info.openFailure, HasSubstr(c.reason));
        }
        // openErrors is apart from openFailure: it stays empty even for the sources that failed.
        // The next test shows it filled for a table that did open.
        EXPECT_TRUE(info.openErrors.empty());
    }
}

// GDAL's CSV reader gives up on a line of more than 10 MB. It says so while opening (its type
// detection reads the file) and then on every read; a count or a cursor that stopped there
// quietly would show a short table.
TEST_F(GdalSources, AFieldTooLongToReadFailsWithGdalsReasonNotAsAShortTable) {
    const std::string reason = "Maximum number of characters allowed reached";
    test::TempDir big;
    // The third record's field is 100 << 20 = 104857600 characters, some ten times the limit. Two
    // good records stand before it and two after, so a reader that stopped quietly would show 2
    // rows instead of 5.
    test::writeFile(big.file("big.csv"),
                    "V,Note\n1,a\n2,b\n3," + std::string(100 << 20, 'x') + "\n4,d\n5,e\n");
    host::gdal::MapBuilder builder;
    auto table = builder.addTable(big.file("big.csv"));
    // The table opens in spite of the message, so the message is expected in openErrors and the
    // table stays usable up to the bad record.
    ASSERT_TRUE(table->Valid());
    host::gdal::SourceInfo info;
    ASSERT_TRUE(host::gdal::describeSource(table, info));
    ASSERT_EQ(info.openErrors.size(), 1u);
    EXPECT_THAT(info.openErrors[0], HasSubstr(reason));

    // The count has to throw rather than return the 2 records that could be read. It carries both
    // our description of the step and GDAL's reason.
    auto count = failureOf([&] { table->Table()->RowCount(nullptr); });
    EXPECT_LT(count.number(), 0);
    EXPECT_THAT(count.description(), HasSubstr("Counting the records failed"));
    EXPECT_THAT(count.description(), HasSubstr(reason));

    // The search itself succeeds and delivers ids 1 and 2; the error comes only with the third
    // NextRow. A null row there would look like the normal end to a loop such as the one in oids.
    auto rows = table->Table()->Search(nullptr, true);
    EXPECT_EQ(rows->NextRow()->OID(), 1);
    EXPECT_EQ(rows->NextRow()->OID(), 2);
    auto read = failureOf([&] { rows->NextRow(); });
    EXPECT_THAT(read.description(), HasSubstr("Reading a record failed"));
    EXPECT_THAT(read.description(), HasSubstr(reason));

    // Id 1 lies before the long line, yet selecting it fails as well: the ids are checked against
    // the source, and a check that hits a read error must not pass for a finished one.
    EXPECT_THAT(failureOf([&] { builder.select(table, {1}); }).description(), HasSubstr(reason));
}

// Selecting ids drops those the source lacks and reports them in missing. Both lists come out
// ascending and without duplicates, whatever order the caller gave.
TEST_F(GdalSources, ASelectionHoldsOnlyIdsTheSourceHolds) {
    host::gdal::MapBuilder builder;
    auto table = builder.addTable(dir_.file("wells.csv"));
    auto layer = builder.addLayer(dir_.file("stations.shp"));
    struct Case {
        // Both are functions so that each selection is made and read inside the loop, in turn. The
        // first and third cases share one table, and the third expects {1, 5} without the 3 chosen
        // earlier: a new selection replaces the old one.
        std::function<host::gdal::MapBuilder::SelectionTrim()> select;
        std::function<Ref<host::ISelectionSet>()> selection;
        std::vector<std::int64_t> missing, kept;
    };
    const Case cases[] = {
        {[&] {
             // The ids run from 1 to 5, so 0 and 99 are missing, and the doubled 3 is kept once,
             // which makes the count 1.
             return builder.select(table, {0, 99, 3, 3});
         },
         [&] { return table.As<host::ITableSelection>()->SelectionSet(); },
         {0, 99},
         {3}},
        {[&] {
             // Here the ids run from 0 to 3: 7 and -1 are missing and reported as {-1, 7}, while 3
             // and 1 are kept as {1, 3}.
             return builder.select(layer, {7, 3, 1, -1});
         },
         [&] { return layer.As<host::IFeatureSelection>()->SelectionSet(); },
         {-1, 7},
         {1, 3}},
        {[&] {
             return builder.select(table, {5, 1});
         },
         [&] { return table.As<host::ITableSelection>()->SelectionSet(); },
         {},
         {1, 5}},
    };
    for (const Case& c : cases) {
        const auto trim = c.select();
        EXPECT_EQ(trim.missing, c.missing);
        // No definition query is set on either source, so nothing can be hidden; ids that do not
        // exist count as missing only.
        EXPECT_EQ(trim.hidden, 0);
        auto selection = c.selection();
        EXPECT_EQ(selection->Count(), static_cast<std::int32_t>(c.kept.size()));
        EXPECT_EQ(oids(selection->Search(nullptr, true)), c.kept);
    }
    host::gdal::SourceInfo info;
    ASSERT_TRUE(host::gdal::describeSource(layer, info));
    EXPECT_EQ(info.selection, (std::vector<std::int64_t>{1, 3}));

    // Nothing can be checked on a table that is not valid: the ids stay as given.
    auto absent = builder.addTable(dir_.file("absent.csv"));
    // Neither id is reported as missing, because there is no source to look them up in. The
    // selection still comes back in ascending order, {2, 4}.
    EXPECT_TRUE(builder.select(absent, {4, 2}).missing.empty());
    ASSERT_TRUE(host::gdal::describeSource(absent, info));
    EXPECT_EQ(info.selection, (std::vector<std::int64_t>{2, 4}));
}

// Whichever comes first, the query or the selection, the layer ends with the same selection: the
// ids chosen that the query also shows. The later of the two calls reports how many ids were
// hidden.
TEST_F(GdalSources, ALayersSelectionStaysWithinItsDefinitionQueryInEitherOrder) {
    using Builder = host::gdal::MapBuilder;
    using Trim = Builder::SelectionTrim;
    const std::string query = "ELEV >= 300";  // shows ids 2 and 3
    struct Case {
        const char* name;
        std::function<Trim(Builder&, const Ref<host::IFeatureLayer>&)> steps;
        std::int64_t hidden;
        std::vector<std::int64_t> kept;
    };
    const Case cases[] = {
        {"ids after the query",
         [&](Builder& b, const Ref<host::IFeatureLayer>& l) {
             b.setDefinitionQuery(l, query);
             return b.select(l, {1, 2, 3});
         },
         1,
         {2, 3}},
        {"ids before the query",
         [&](Builder& b, const Ref<host::IFeatureLayer>& l) {
             b.select(l, {1, 2, 3});
             // The trim of this call is the one returned: select saw no query and kept all three
             // ids, and setting the query then drops id 1, whose ELEV is 150.
             return b.setDefinitionQuery(l, query);
         },
         1,
         {2, 3}},
        {"filter after the query",
         [&](Builder& b, const Ref<host::IFeatureLayer>& l) {
             b.setDefinitionQuery(l, query);
             // "ELEV < 700" matches ids 0, 1 and 2 (50, 150, 600). The query shows only 2 of
             // these, so two are hidden and {2} is kept.
             return b.selectWhere(l, "ELEV < 700");
         },
         2,
         {2}},
        {"filter before the query",
         [&](Builder& b, const Ref<host::IFeatureLayer>& l) {
             b.selectWhere(l, "ELEV < 700");
             return b.setDefinitionQuery(l, query);
         },
         2,
         {2}},
        {"missing and hidden",
         [&](Builder& b, const Ref<host::IFeatureLayer>& l) {
             b.setDefinitionQuery(l, query);
             // The two kinds of loss are told apart: 9 is not in the source and is missing, 0
             // exists with ELEV 50 and is hidden by the query, and 3 is kept.
             auto trim = b.select(l, {0, 3, 9});
             EXPECT_EQ(trim.missing, std::vector<std::int64_t>{9});
             return trim;
         },
         1,
         {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new builder and layer for each case, so that no query or selection of the case before
        // takes part in its count.
        Builder builder;
        auto layer = builder.addLayer(dir_.file("stations.shp"));
        EXPECT_EQ(c.steps(builder, layer).hidden, c.hidden);
        auto selection = layer.As<host::IFeatureSelection>()->SelectionSet();
        EXPECT_EQ(selection->Count(), static_cast<std::int32_t>(c.kept.size()));
        EXPECT_EQ(oids(selection->Search(nullptr, true)), c.kept);
        host::gdal::SourceInfo info;
        ASSERT_TRUE(host::gdal::describeSource(layer, info));
        EXPECT_EQ(info.selection, c.kept);
        // The layer's own search and its class are as before.
        EXPECT_EQ(oids(layer->Search(nullptr, true).As<host::ICursor>()),
                  (std::vector<std::int64_t>{2, 3}));
        // The query narrows what the layer shows, not the class beneath it: ids 0 and 1 still
        // count here.
        EXPECT_EQ(layer->FeatureClass()->FeatureCount(nullptr), 4);
    }
}

// GDAL takes C strings, so text cut at the NUL would be a different but valid request: a path that
// opens, or a filter without its last part. Each entry point must refuse such text instead of
// running the shorter form.
TEST_F(GdalSources, TextWithANulCharacterIsRefusedNamingWhatHoldsIt) {
    host::gdal::MapBuilder builder;
    auto map = builder.addMap("Map");
    auto table = builder.addTable(dir_.file("wells.csv"));
    auto layer = builder.addLayer(dir_.file("stations.shp"));
    const std::string csv = dir_.file("wells.csv");
    struct Case {
        std::function<void()> step;
        std::string named;
    };
    // The s suffix keeps the bytes behind the \0; a plain literal would end there. Where text
    // precedes the NUL, the message quotes it, as in "V > 1", so the user can find the spot.
    const Case cases[] = {
        {[&] { builder.addTable(csv + "\0junk"s); },
         "the source holds a NUL character after \"" + csv + "\""},
        {[&] { builder.addLayer(dir_.file("stations.shp") + "\0|layername=x"s); },
         "the source holds a NUL character after \"" + dir_.file("stations.shp") + "\""},
        {[&] { builder.addRaster(csv + "\0"s); }, "the source holds a NUL"},
        {[&] { builder.selectWhere(table, "V > 1\0 OR V > 0"s); },
         "the selection filter holds a NUL character after \"V > 1\""},
        {[&] { builder.setDefinitionQuery(layer, "ELEV > 1\0 junk"s); },
         "the definition query holds a NUL character after \"ELEV > 1\""},
        {[&] { table->Table()->Search(where("V > 1\0 OR V > 0"s), true); },
         "the filter holds a NUL character after \"V > 1\""},
        {[&] { table->Table()->RowCount(where("\0"s)); }, "the filter holds a NUL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        auto e = failureOf(c.step);
        EXPECT_EQ(e.number(), host::err::kInvalidArgument);
        EXPECT_THAT(e.description(), HasSubstr(c.named));
    }
    // A refused call leaves nothing behind: the map still has the one layer and the one table
    // added before the loop, the selection is empty, and the layer shows all 4 features as no
    // query was set.
    EXPECT_EQ(map->LayerCount(), 1);
    EXPECT_EQ(map.As<host::IStandaloneTableCollection>()->StandaloneTableCount(), 1);
    EXPECT_EQ(layer.As<host::IFeatureSelection>()->SelectionSet()->Count(), 0);
    EXPECT_EQ(oids(layer->Search(nullptr, true).As<host::ICursor>()).size(), 4u);
}

// What another user of GDAL in the process installed as its handler.
struct Recorder {
    // The handler is a plain function with no object of its own, so its texts live in a static
    // shared by the whole process. Each test that uses them must clear them first.
    static std::vector<std::string>& texts() {
        static std::vector<std::string> t;
        return t;
    }
    static void CPL_STDCALL handler(CPLErr, CPLErrorNum, const char* text) {
        texts().push_back(text);
    }
};

TEST(GdalMessages, CollectsClassNumberAndTextAndHandsThemToTheEnclosingScope) {
    Recorder::texts().clear();
    // CPLSetErrorHandler returns the handler it replaces; it is kept so that the end of the test
    // can put it back for the tests that follow.
    CPLErrorHandler before = CPLSetErrorHandler(&Recorder::handler);
    {
        host::gdal::GdalMessages outer;
        CPLError(CE_Warning, CPLE_AppDefined, "first");
        {
            host::gdal::GdalMessages inner;
            CPLError(CE_Failure, CPLE_FileIO, "second");
            CPLError(CE_Warning, CPLE_NotSupported, "third");
            ASSERT_EQ(inner.messages().size(), 2u);
            EXPECT_EQ(inner.messages()[0].kind, CE_Failure);
            EXPECT_EQ(inner.messages()[0].number, CPLE_FileIO);
            EXPECT_EQ(inner.messages()[0].text, "second");
            EXPECT_TRUE(inner.failed());
            // The last failure is wanted, not the last message: "third" came later but is only a
            // warning.
            EXPECT_EQ(inner.lastFailure(), "second");
        }
        // Once the inner scope has ended, the outer one holds its own "first" and the two messages
        // raised inside. Without that handing on, a nested call would swallow the reason its
        // caller has to report.
        EXPECT_EQ(outer.messages().size(), 3u);
        EXPECT_EQ(outer.failures(), std::vector<std::string>{"second"});
        // The reason a host error gives is the failure, not the warning after it.
        auto e = failureOf([&] { host::gdal::raiseGdal("Doing it failed", outer); });
        EXPECT_EQ(e.description(), "Doing it failed: second");
    }
    CPLError(CE_Warning, CPLE_AppDefined, "outside");
    // Only the message raised after both scopes is recorded. The three raised inside did not reach
    // the outer handler, and that handler is in force again afterwards.
    EXPECT_EQ(Recorder::texts(), std::vector<std::string>{"outside"});
    CPLSetErrorHandler(before);
}

// Runs failing and succeeding calls with a foreign handler installed, which must hear none of
// GDAL's messages about them.
TEST_F(GdalSources, TheProcesssHandlerHearsNothingFromOurCallsAndAllFromOthers) {
    Recorder::texts().clear();
    CPLErrorHandler before = CPLSetErrorHandler(&Recorder::handler);
    {
        // Lines longer than this make GDAL's CSV reader fail while opening and reading.
        CPLConfigOptionSetter shortLines("OGR_CSV_MAX_LINE_SIZE", "64", false);
        // The last record's line is over 200 characters, well past the 64 set above. The option
        // goes back when the block ends, so other tests keep GDAL's usual limit.
        test::writeFile(dir_.file("long.csv"), "V,Note\n1,a\n2," + std::string(200, 'x') + "\n");
        // Declared after the option and inside the block, so the builder and the sources are
        // released before the texts are checked, and messages GDAL gives on closing would be
        // noticed too.
        host::gdal::MapBuilder builder;
        builder.addTable(dir_.file("missing.csv"));
        builder.addLayer(dir_.file("garbage.shp"));
        builder.addRaster(dir_.file("missing.tif"));
        auto table = builder.addTable(dir_.file("wells.csv"));
        auto layer = builder.addLayer(dir_.file("stations.shp"));
        auto longTable = builder.addTable(dir_.file("long.csv"));
        EXPECT_LT(failureOf([&] { builder.selectWhere(table, "NOSUCH > 1"); }).number(), 0);
        EXPECT_LT(failureOf([&] { builder.setDefinitionQuery(layer, "ELEV >>> 1"); }).number(), 0);
        // The cursor is drained through oids because the search may start well and meet the long
        // line only while reading.
        EXPECT_LT(failureOf([&] { oids(longTable->Table()->Search(nullptr, false)); }).number(), 0);
        builder.select(layer, {0, 1, 9});
        EXPECT_EQ(table->Table()->RowCount(nullptr), 5);
        // Reads shapes and values feature by feature, since GDAL may also report while a record is
        // read, not only when a search starts.
        auto features = layer->FeatureClass()->Search(nullptr, true);
        while (auto f = features->NextFeature()) {
            f->Shape();
            f->Value(2);
        }
        layer.As<host::IGeoDataset>()->SpatialReference();
    }  // closes every dataset
    EXPECT_THAT(Recorder::texts(), ::testing::IsEmpty());
    // An error raised outside our calls must still arrive. This shows that the empty list above
    // means silence and not a handler that was lost.
    CPLError(CE_Failure, CPLE_AppDefined, "from another user");
    EXPECT_EQ(Recorder::texts(), std::vector<std::string>{"from another user"});
    // Nobody replaced the handler on the way.
    EXPECT_EQ(CPLSetErrorHandler(before), &Recorder::handler);
}

}  // namespace
