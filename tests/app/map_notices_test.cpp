// What a map document's data does to its tables and layers is told, one line per problem, and
// sources named on the command line that cannot be used say why.
#include <cpl_conv.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/map_document.h"
#include "host/layers.h"
#include "host/map.h"
#include "host/selection.h"
#include "support/gdal_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using host::Ref;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Tests what loading a map document writes to its notice stream, and what the program prints for
// sources it cannot use. The fixture fills a new temporary folder with good and broken sources,
// and most tests then write a map.json beside them, against whose folder the source names in the
// JSON resolve. Some tests call app::loadMapDocument in process and compare the notices with the
// state of the loaded map. The others run the built program with that folder as its working
// directory and check exit status, standard error or files.
const std::string kProgram = QUORVANE_BINARY_DIR "/bin/quorvane";

// Collects ids in the order the cursor returns them, so comparing the result with a literal list
// checks the order too. The search has no filter, and a null row ends the loop.
std::vector<std::int64_t> selectedIds(const Ref<host::ISelectionSet>& selection) {
    std::vector<std::int64_t> ids;
    auto cursor = selection->Search(nullptr, true);
    while (auto row = cursor->NextRow()) ids.push_back(row->OID());
    return ids;
}

// wells.csv: object ids 1..5; stations.shp: ids 0..3 with ELEV 50, 150, 600, 800; garbage.shp
// that is no shapefile; store.gpkg with one layer "a".
class MapNotices : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeFile(dir.file("wells.csv"), "V,Name\n1,a\n2,b\n3,c\n4,d\n5,e\n");
        // The four points share one place, so ELEV is what tells them apart. Ids count from 0 here
        // but from 1 in wells.csv, which is why id 0 can be selected in stations and is dropped
        // from wells.
        test::VectorFixture stations{
            .layer = "stations", .geometry = wkbPoint, .fields = {{"ELEV", OFTInteger}}};
        // The order of the values fixes the ids: ELEV >= 300 holds for ids 2 and 3, ELEV < 700 for
        // ids 0, 1 and 2.
        for (int elev : {50, 150, 600, 800})
            stations.rows.push_back({{std::to_string(elev)}, "POINT (0 0)"});
        test::writeFixture("ESRI Shapefile", dir.file("stations.shp"), stations);
        // The file exists, so opening it fails because of its content and not as a missing file
        // does.
        test::writeFile(dir.file("garbage.shp"), "no shapefile at all");
        test::writeFixture("GPKG", dir.file("store.gpkg"), {.layer = "a", .geometry = wkbPoint});
    }

    // Each call overwrites the same map.json and returns the same path, so a second document in a
    // test replaces the first.
    std::string document(const std::string& json) const {
        test::writeFile(dir.file("map.json"), json);
        return dir.file("map.json");
    }

    test::TempDir dir;
};

TEST_F(MapNotices, EachProblemOfTheDataIsOneLineNamingItsPlace) {
    // Gives 0 and 100 to 114, 16 ids that wells.csv does not hold. The notice lists the first ten,
    // 0 and 100 to 108, and counts the other 6. The 2 appended in the JSON exists and stays
    // selected.
    std::string many = "0";
    for (int id = 100; id < 115; ++id) many += ", " + std::to_string(id);
    // The repeated 3 in Wells gets no notice and is held once. The table without a name is
    // reported as "lost", and its selection adds no second line. In High the where clause picks
    // ids 0, 1 and 2, and the definition query hides 0 and 1 although it comes later in the JSON.
    const std::string path = document(R"({"maps": [{"name": "Layers",
      "tables": [ {"name": "Wells", "source": "wells.csv", "selection": [0, 99, 3, 3]},
                  {"source": "lost.csv", "selection": [1]},
                  {"name": "Many", "source": "wells.csv", "selection": [)" +
                                      many + R"(, 2]} ],
      "layers": [ {"name": "Roads", "source": "garbage.shp"},
                  {"name": "Stations", "source": "stations.shp",
                   "definition_query": "ELEV >= 300", "selection": [1, 2, 3]},
                  {"name": "High", "source": "stations.shp",
                   "selection": {"where": "ELEV < 700"}, "definition_query": "ELEV >= 300"},
                  {"name": "G", "group": [{"name": "Inner", "source": "store.gpkg|layername=nope"}]},
                  {"name": "DEM", "raster": "missing.tif"},
                  {"name": "Fine", "source": "stations.shp", "selection": [0]} ]}]})");
    std::ostringstream notices;
    auto app = app::loadMapDocument(path, &notices);

    const std::string at = "quorvane: " + path + ": maps[0].";
    // With an empty gdal the line must equal start exactly; otherwise the rest of the line need
    // only contain gdal, so the words around it may differ.
    struct Expected {
        std::string start;
        std::string gdal;  // GDAL's own words, after the start
    };
    // Notices are expected in document order. The layer Fine has no entry because nothing is wrong
    // with it.
    const std::vector<Expected> expected = {
        {at + "tables[0] \"Wells\": the selection drops ids the source does not hold: 0, 99", ""},
        {at + "tables[1] \"lost\": cannot open lost.csv: ", "No such file or directory"},
        {at + "tables[2] \"Many\": the selection drops ids the source does not hold: 0, 100, 101, "
              "102, 103, 104, 105, 106, 107, 108 and 6 more",
         ""},
        {at + "layers[0] \"Roads\": cannot open garbage.shp: ",
         "not recognized as a supported file format"},
        {at + "layers[1] \"Stations\": the definition query hides 1 selected record, left out of "
              "the selection",
         ""},
        {at + "layers[2] \"High\": the definition query hides 2 selected records, left out of the "
              "selection",
         ""},
        {at + "layers[3].group[0] \"Inner\": cannot open store.gpkg|layername=nope: the dataset "
              "holds no layer named \"nope\"",
         ""},
        {at + "layers[4] \"DEM\": cannot open missing.tif: ", "No such file or directory"},
    };
    const auto lines = test::linesOf(notices.str());
    // Must stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(lines.size(), expected.size()) << notices.str();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_THAT(lines[i], StartsWith(expected[i].start));
        if (expected[i].gdal.empty()) {
            EXPECT_EQ(lines[i], expected[i].start);
        } else {
            EXPECT_THAT(lines[i].substr(expected[i].start.size()), HasSubstr(expected[i].gdal));
        }
    }

    // What the notices say is what the map holds: count and cursor agree.
    auto map = app->Document().As<host::IMxDocument>()->FocusMap();
    auto tables = map.As<host::IStandaloneTableCollection>();
    struct Held {
        Ref<host::ISelectionSet> selection;
        std::vector<std::int64_t> ids;
    };
    // The group takes one index, 3, and its inner layer none, so DEM is layer 4 and Fine is layer
    // 5.
    const Held held[] = {
        {tables->StandaloneTable(0).As<host::ITableSelection>()->SelectionSet(), {3}},
        {tables->StandaloneTable(2).As<host::ITableSelection>()->SelectionSet(), {2}},
        {map->Layer(1).As<host::IFeatureSelection>()->SelectionSet(), {2, 3}},
        {map->Layer(2).As<host::IFeatureSelection>()->SelectionSet(), {2}},
        {map->Layer(5).As<host::IFeatureSelection>()->SelectionSet(), {0}},
    };
    for (const Held& h : held) {
        EXPECT_EQ(h.selection->Count(), static_cast<std::int32_t>(h.ids.size()));
        EXPECT_EQ(selectedIds(h.selection), h.ids);
    }
    // A source that cannot be opened leaves its layer or table in place but not valid, so the
    // indexes of those after it do not shift.
    EXPECT_FALSE(map->Layer(0)->Valid());
    EXPECT_FALSE(tables->StandaloneTable(1)->Valid());
}

TEST_F(MapNotices, FailuresGdalReportsWhileOpeningASourceAreTold) {
    // Lines longer than this make GDAL's CSV reader fail, already while it detects the types.
    CPLConfigOptionSetter shortLines("OGR_CSV_MAX_LINE_SIZE", "64", false);
    // The last line has 202 characters, over the limit of 64 set above, while the two before it
    // are short enough to be read.
    test::writeFile(dir.file("long.csv"), "V,Note\n1,a\n2," + std::string(200, 'x') + "\n");
    const std::string path =
        document(R"({"maps": [{"tables": [{"name": "Long", "source": "long.csv"}]}]})");
    std::ostringstream notices;
    auto app = app::loadMapDocument(path, &notices);
    // Comparing the whole text also proves that the failure is told once, even if GDAL meets it
    // more than once.
    EXPECT_EQ(notices.str(), "quorvane: " + path +
                                 ": maps[0].tables[0] \"Long\": GDAL failed while opening "
                                 "long.csv: Maximum number of characters allowed reached.\n");
}

TEST_F(MapNotices, ACleanDocumentSaysNothingAndNoticesNeedNoStream) {
    // Ids 1 and 5 are the ends of the range wells.csv holds. ELEV > 500 picks ids 2 and 3, which
    // the definition query also shows, so nothing is dropped.
    const std::string path = document(R"({"maps": [{
      "tables": [{"source": "wells.csv", "selection": [1, 5]}],
      "layers": [{"source": "stations.shp", "definition_query": "ELEV > 100",
                  "selection": {"where": "ELEV > 500"}}]}]})");
    std::ostringstream notices;
    app::loadMapDocument(path, &notices);
    EXPECT_EQ(notices.str(), "");

    document(R"({"maps": [{"tables": [{"source": "lost.csv", "selection": [1]}]}]})");
    // Without a stream the load still succeeds, and the lost source shows in the table not being
    // valid.
    auto app = app::loadMapDocument(path);
    EXPECT_FALSE(app->Document()
                     .As<host::IMxDocument>()
                     ->FocusMap()
                     .As<host::IStandaloneTableCollection>()
                     ->StandaloneTable(0)
                     ->Valid());
}

TEST_F(MapNotices, ANoticeThatCannotBeWrittenFailsTheLoad) {
    const std::string path = document(R"({"maps": [{"tables": [{"source": "lost.csv"}]}]})");
    std::ostringstream notices;
    // Set before the load so that writing the notice about lost.csv fails. A document without
    // problems would have nothing to write.
    notices.setstate(std::ios::badbit);
    try {
        app::loadMapDocument(path, &notices);
        ADD_FAILURE() << "no failure";
    } catch (const app::DocumentError& e) {
        EXPECT_THAT(e.what(), HasSubstr(path + ": cannot write the notices"));
    }
}

// The program, for sources named on its command line, and GDAL's own printing kept out of it.
TEST_F(MapNotices, TheProgramSaysWhyASourceCannotBeUsed) {
    test::TempDir big;
    // The second record is one line of more than 104,857,600 characters. The program is a separate
    // process, which a config option set in this test would not reach, so the line itself has to
    // exceed the reader's own limit.
    test::writeFile(big.file("big.csv"), "FX,FY,TX,TY,Note\n0,0,1,1,a\n1,1,2,2," +
                                             std::string(100 << 20, 'x') + "\n2,2,3,3,c\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // In the second case wells.csv opens, so the error must name the layer and not the table
    // before it. The first two texts end where the reason begins, as only the start is compared.
    const Case cases[] = {
        {{"inputs", "--table", "lost.csv"},
         "quorvane: --table lost.csv: the source cannot be opened: "},
        {{"inputs", "--table", "wells.csv", "--layer", "garbage.shp"},
         "quorvane: --layer garbage.shp: the source cannot be opened: "},
        {{"inputs", "--table", big.file("big.csv")},
         "quorvane: --table " + big.file("big.csv") +
             ": GDAL failed while opening the source: Maximum number of characters allowed "
             "reached.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const auto r = test::runProgram(kProgram, c.args, dir.path());
        EXPECT_EQ(r.status, 2) << r.describe();
        EXPECT_THAT(r.err, StartsWith(c.err));
        // A message printed by GDAL itself would add a second line and fail here.
        EXPECT_EQ(test::linesOf(r.err).size(), 1u) << r.err;
    }

    // GDAL's own messages on the way (the missing file, the garbage) never reach the terminal.
    document(R"({"maps": [{"tables": [{"source": "wells.csv"}, {"source": "lost.csv"}],
                          "layers": [{"source": "garbage.shp"}, {"raster": "none.tif"}]}]})");
    const auto r = test::runProgram(kProgram, {"inputs", "--map", "map.json"}, dir.path());
    // GDAL's default error handler starts its messages with these words, so finding neither shows
    // that it printed nothing of its own.
    EXPECT_THAT(r.err, Not(HasSubstr("ERROR ")));
    EXPECT_THAT(r.err, Not(HasSubstr("Warning ")));
}

// A .prj the driver cannot read leaves the layer without a coordinate system, and its output
// without a .prj: both are told before the run writes anything.
TEST_F(MapNotices, ACoordinateSystemThatCannotBeReadIsTold) {
    test::VectorFixture fx{
        .layer = "pts", .geometry = wkbPoint, .fields = {{"TX", OFTInteger}, {"TY", OFTInteger}}};
    fx.rows.push_back({{"3", "4"}, "POINT (0 0)"});
    test::writeFixture("ESRI Shapefile", dir.file("pts.shp"), fx);
    // Written after the fixture, so that it replaces any .prj the driver made. The brackets are
    // never closed, hence "missing ]" in the expected text.
    test::writeFile(dir.file("pts.prj"), "GEOGCS[\"bad\",(((((\n");
    const auto r =
        test::runProgram(kProgram,
                         {"run", "--quiet", "--layer", "pts.shp", "--from-x", "[Shape]", "--from-y",
                          "[Shape]", "--to-x", "TX", "--to-y", "TY", "--output", "out.shp"},
                         dir.path());
    // The unreadable coordinate system is a notice and not an error, so the run still succeeds.
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_THAT(r.err, HasSubstr("quorvane: the coordinate system of pts (pts.shp) cannot be read: "
                                 "missing ]; it counts as none, and an output made from it gets "
                                 "no .prj\n"));
    // Checked together with out.shp, because a run that wrote no output at all would also leave no
    // .prj.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.prj")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("out.shp")));
}

}  // namespace
