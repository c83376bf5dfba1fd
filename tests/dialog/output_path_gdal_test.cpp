/*
 * Scripts the choice of an output path in txtLine, which a click or a key starts by opening a file
 * chooser. The chosen name is held against the data the map shows, which is refused, and against
 * files on disk, which may be deleted after a Yes. A refusal or a No brings the chooser back, and
 * a cancel leaves the box as it was. The tests share the session and dialog of the fixture
 * OutputPath, work with real files in the session's folder, and compare the prompts as lines of
 * text in the order they appeared.
 */
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dialog/frm_quorvane.h"
#include "support/dialog_session.h"

namespace {

namespace fs = std::filesystem;
using forms::scripted::Event;
using forms::scripted::Step;
using test::DialogSession;
using test::memoryData;
using test::realField;

// Four numeric fields fill positions 0 to 3 of lists 0, 1, 3 and 4. Tests that need complete ends
// pick 0 and 1 for one end and 2 and 3 for the other, so the ends differ.
const std::vector<test::FixtureField> kFour = {realField("SX"), realField("SY"), realField("EX"),
                                               realField("EY")};
// These constants are compared with the recorded prompts character by character, including the
// double blanks. The number after the arrow is the answer given: 1 for OK here, 7 for No and 6 for
// Yes below.
const std::string kErrorBox =
    "box Error | This file already exists in the current map.  Choose another name | 16 -> 1";
const std::string kAskNo =
    "box Warning! | A file with this name already exists.  Delete it first? | 52 -> 7";
const std::string kAskYes =
    "box Warning! | A file with this name already exists.  Delete it first? | 52 -> 6";

// Builds the line recorded for one showing of the chooser: the name it opened with, then the path
// chosen or "cancel". With an empty box and a cancel this gives "chooser  -> cancel", with two
// blanks.
std::string chooser(const std::string& openedWith, const std::string& result) {
    return "chooser " + openedWith + " -> " + result;
}

// A session whose map holds the input "Input" (a table), picked so that the output box is open.
class OutputPath : public ::testing::Test {
protected:
    // Runs before each test of this fixture and of those derived from it. The dialog already
    // exists as a member by then, so it cannot have seen this table during its construction.
    void SetUp() override { s.map().addTable(memoryData(wkbNone, kFour), 0, "Input"); }

    // Picks by text because many tests add more inputs, and those could shift the position of
    // "Input".
    void open() { s.play(dlg, {Step::pickText("cmbLayers", "Input : Table")}); }
    std::string file(const std::string& name) const { return s.dir().file(name); }
    void touch(const std::string& name) const { test::writeFile(file(name), "x"); }
    bool exists(const std::string& name) const { return fs::exists(file(name)); }

    // Declared before the dialog, so it is created first and destroyed last. The dialog never
    // outlives the session that plays its steps.
    DialogSession s;
    frmQuorvane dlg;
};

TEST_F(OutputPath, ANewNameIsTakenAsChosenWithNothingAsked) {
    open();
    // The second round starts with the first path in the box. It shows that a name without an
    // extension is taken as it is, and that the chooser opens with the text the box holds.
    for (const std::string name : {"lines.shp", "lines"}) {
        SCOPED_TRACE(name);
        const std::string previous = dlg.txtLine.Text();
        // The prompts of the whole session pile up in one list. Remembering its length lets the
        // check below look only at this round.
        const auto before = s.prompts().size();
        s.play(dlg, {Step::click("txtLine"), Step::choose(file(name))});
        EXPECT_EQ(dlg.txtLine.Text(), file(name)) << "no extension is added";
        const auto prompts = s.prompts();
        EXPECT_EQ(std::vector<std::string>(prompts.begin() + before, prompts.end()),
                  std::vector<std::string>{chooser(previous, file(name))});
    }
    // Choosing a name must not create a file. The folder can be empty here because the input table
    // lives in memory.
    EXPECT_TRUE(fs::is_empty(s.dir().path()));
    // Title and filter are not part of the prompt lines, so they are read from the event
    // transcript. The loop would also pass without any chooser event, but the comparisons above
    // have already proved both showings.
    for (const Event& e : s.user().transcript()) {
        if (e.kind != Event::Kind::Chooser) continue;
        EXPECT_EQ(e.title, "Output Line Shapefile");
        EXPECT_EQ(e.filter, "Shape (*.shp)|*.shp");
    }
}

TEST_F(OutputPath, CancelOnFirstUseLeavesTheBoxEmptyAndProcessDisabled) {
    open();
    // With four distinct fields picked and all records forced, as the input has no selection, the
    // path is the one thing missing. Process can therefore stay disabled only because of the empty
    // box.
    s.play(dlg, {Step::pick({"cmbField", 0}, 0), Step::pick({"cmbField", 1}, 1),
                 Step::pick({"cmbField", 3}, 2), Step::pick({"cmbField", 4}, 3),
                 Step::click("txtLine"), Step::cancelChooser()});
    EXPECT_EQ(dlg.txtLine.Text(), "");
    EXPECT_FALSE(dlg.cmdProcess.Enabled());
    EXPECT_EQ(s.prompts(), std::vector<std::string>{chooser("", "cancel")});
}

TEST_F(OutputPath, KeysOpenTheChooserAndLeaveExactlyTheChosenPath) {
    open();
    s.play(dlg, {Step::click("txtLine"), Step::choose(file("first.shp"))});
    // The key code goes into the file name, so 'a' gives k97.shp and backspace gives k8.shp. A new
    // name in each round keeps a path left from the round before from passing as the result.
    for (const std::int16_t key : {'a', '\b', '\r', '\x1b', ' '}) {
        SCOPED_TRACE(key);
        const std::string path = file("k" + std::to_string(key) + ".shp");
        s.play(dlg, {Step::keyPress("txtLine", key), Step::choose(path)});
        // Full equality also proves that the key itself was swallowed: an 'a' that reached the box
        // would leave an extra character in the path.
        EXPECT_EQ(dlg.txtLine.Text(), path);
    }
    // Tab opens nothing, and edits without a character code do not reach the box.
    const std::string kept = dlg.txtLine.Text();
    // Both steps below must leave no trace, so the text and the number of prompts are stored
    // before them.
    const auto before = s.prompts().size();
    s.play(dlg, {Step::keyPress("txtLine", '\t'), Step::editText("txtLine", "typed.shp")});
    EXPECT_EQ(dlg.txtLine.Text(), kept);
    EXPECT_EQ(s.prompts().size(), before);
    EXPECT_TRUE(s.reports().empty());
}

TEST_F(OutputPath, TabStillAppliesTheProcessRule) {
    open();
    // Completes everything the Process rule asks for, so the rule has to give enabled whenever it
    // runs.
    s.play(dlg, {Step::click("txtLine"), Step::choose(file("out.shp")),
                 Step::pick({"cmbField", 0}, 0), Step::pick({"cmbField", 1}, 1),
                 Step::pick({"cmbField", 3}, 2), Step::pick({"cmbField", 4}, 3)});
    dlg.cmdProcess.SetEnabled(false);  // as a failed run leaves it
    // The button can only change from disabled to enabled if the key handler applies the rule even
    // for the key that opens no chooser.
    s.play(dlg, {Step::keyPress("txtLine", '\t')});
    EXPECT_TRUE(dlg.cmdProcess.Enabled());
}

// Data the map shows, under the name the user then chooses: refused, never offered for deletion.
struct MapDataCase {
    const char* name;
    std::function<void(DialogSession&)> build;  // puts the data into the map
    const char* chosen;                         // a file name in the session's folder
    std::vector<const char*> files;             // the data's files, which must survive
};

void PrintTo(const MapDataCase& c, std::ostream* os) { *os << c.name; }

// OutputPath is already a GoogleTest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class MapData : public OutputPath, public ::testing::WithParamInterface<MapDataCase> {};

// Takes the name without an extension. The driver writes the .dbf and .shx files next to the .shp,
// and the tests count on these companions being there.
void shapefile(DialogSession& s, const std::string& name, OGRwkbGeometryType geometry) {
    test::writeFixture("ESRI Shapefile", s.dir().file(name + ".shp"),
                       test::records(geometry, kFour));
}

TEST_P(MapData, IsRefusedAndTheChooserComesBack) {
    const MapDataCase& c = GetParam();
    // Layers that are no feature layers are passed over.
    const std::string raster = file("dem.tif");
    // Drivers have to be registered before one can be looked up by name; otherwise the lookup
    // gives null and the call through it fails.
    GDALAllRegister();
    // Create makes a raster of one pixel and one band. Closing the dataset flushes it, so the file
    // is complete before the map gets it.
    GDALClose(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(raster.c_str(), 1, 1, 1,
                                                                       GDT_Byte, nullptr));
    // The raster and the empty group are added ahead of the case's data. A search through the map
    // that stopped or failed at either of them would miss the data that must be refused.
    s.map().addRaster(raster, "DEM");
    s.map().addGroup("Empty group");
    c.build(s);
    open();

    const std::string chosen = file(c.chosen);
    const std::string other = file("other.shp");
    // One click drives all four steps: the refusal does not end the handler, it shows the chooser
    // again until a usable name comes.
    s.play(dlg, {Step::click("txtLine"), Step::choose(chosen), Step::answer(forms::kAnswerOk),
                 Step::choose(other)});

    // The second chooser opens with the refused name and not with the empty text of the box. No
    // question about deleting may appear, although the chosen file exists.
    EXPECT_EQ(s.prompts(), (std::vector<std::string>{chooser("", chosen), "beep", kErrorBox,
                                                     chooser(chosen, other)}));
    EXPECT_EQ(dlg.txtLine.Text(), other);
    for (const char* f : c.files) EXPECT_TRUE(exists(f)) << f;
    EXPECT_TRUE(s.reports().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Maps, MapData,
    ::testing::Values(
        MapDataCase{"LayerShapefileInOtherLetterCase",
                    [](DialogSession& s) {
                        // Where file names are case-sensitive, STATIONS.shp is a separate file
                        // that the map does not use. It is refused all the same, so the comparison
                        // with the map's data ignores letter case.
                        shapefile(s, "Stations", wkbPoint);
                        s.map().addLayer(s.dir().file("Stations.shp"));
                        test::writeFile(s.dir().file("STATIONS.shp"), "x");
                    },
                    "STATIONS.shp",
                    {"Stations.shp", "Stations.shx", "Stations.dbf", "STATIONS.shp"}},
        MapDataCase{"CompanionOfALayerInsideAGroup",
                    [](DialogSession& s) {
                        // The chosen name is not the layer's own path but the .dbf belonging to
                        // it. The layer is inside a group, so the search has to go down into
                        // groups.
                        shapefile(s, "roads", wkbLineString);
                        s.map().addLayer(s.dir().file("roads.shp"), "Roads",
                                         s.map().addGroup("Network"));
                    },
                    "roads.dbf",
                    {"roads.shp", "roads.shx", "roads.dbf"}},
        MapDataCase{"LayerDataNamedWithoutExtension",
                    [](DialogSession& s) {
                        // A shapefile written under "roads" would become roads.shp, which the
                        // layer uses. The bare name is therefore refused although the file "roads"
                        // itself is no map data.
                        shapefile(s, "roads", wkbLineString);
                        s.map().addLayer(s.dir().file("roads.shp"));
                        test::writeFile(s.dir().file("roads"), "x");
                    },
                    "roads",
                    {"roads", "roads.shp", "roads.dbf"}},
        MapDataCase{"CsvStandaloneTable",
                    [](DialogSession& s) {
                        // Standalone tables are held against the chosen name as well as layers.
                        test::writeFile(s.dir().file("wells.csv"), "SX,SY,EX,EY\n1,2,3,4\n");
                        test::writeFile(s.dir().file("wells.csvt"), "Real,Real,Real,Real\n");
                        s.map().addTable(s.dir().file("wells.csv"), "Wells");
                    },
                    "wells.csv",
                    {"wells.csv", "wells.csvt"}},
        MapDataCase{"CsvTableTypeFile",
                    [](DialogSession& s) {
                        test::writeFile(s.dir().file("wells.csv"), "SX,SY,EX,EY\n1,2,3,4\n");
                        // The type file is not the table's path, but losing it would change the
                        // column types, so it counts as part of the table's data.
                        test::writeFile(s.dir().file("wells.csvt"), "Real,Real,Real,Real\n");
                        s.map().addTable(s.dir().file("wells.csv"), "Wells");
                    },
                    "wells.csvt",
                    {"wells.csv", "wells.csvt"}},
        MapDataCase{"GeoPackageLayer",
                    [](DialogSession& s) {
                        test::VectorFixture fx = test::records(wkbPoint, kFour);
                        // The layer is called "pts" while its file is data.gpkg. The refusal thus
                        // has to rest on the file that holds the layer, not on the layer's name.
                        fx.layer = "pts";
                        test::writeFixture("GPKG", s.dir().file("data.gpkg"), fx);
                        s.map().addLayer(s.dir().file("data.gpkg"));
                    },
                    "data.gpkg",
                    {"data.gpkg"}},
        MapDataCase{"GeoJsonLayer",
                    [](DialogSession& s) {
                        // A format with a single file, where the chosen name is the data file
                        // itself.
                        test::writeFixture("GeoJSON", s.dir().file("pts.geojson"),
                                           test::records(wkbPoint, kFour));
                        s.map().addLayer(s.dir().file("pts.geojson"));
                    },
                    "pts.geojson",
                    {"pts.geojson"}},
        // Names whose deletion set ("base" and "base.*") would reach the data's files.
        MapDataCase{"FileNamedAfterALayersDataFile",
                    [](DialogSession& s) {
                        shapefile(s, "roads", wkbLineString);
                        s.map().addLayer(s.dir().file("roads.shp"));
                        // Cutting "roads.shp.xml" at the last dot leaves the base "roads.shp".
                        // That base is exactly the layer's main file, so the name has to be
                        // refused.
                        test::writeFile(s.dir().file("roads.shp.xml"), "x");
                    },
                    "roads.shp.xml",
                    {"roads.shp", "roads.shx", "roads.dbf"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An existing file that the map does not show: No asks again, Yes deletes the chosen file's own
// set and nothing else.
struct DeleteCase {
    const char* name;
    const char* chosen;  // relative to the session's folder
    // Both lists are created before the dialog runs. The first must be gone after a Yes, and the
    // second must still be there.
    std::vector<const char*> deleted, kept;
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class ExistingFile : public OutputPath, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(ExistingFile, NoAsksAgainYesDeletesOnlyItsOwnFiles) {
    const DeleteCase& c = GetParam();
    // The loop runs over pointers, which avoids copying the two vectors.
    for (const auto* list : {&c.deleted, &c.kept}) {
        for (const char* f : *list) {
            // Needed for names such as "out.v1/lines", whose folder does not exist yet. For plain
            // names the session's folder is already there and the call does nothing.
            fs::create_directories(fs::path(file(f)).parent_path());
            touch(f);
        }
    }
    open();
    const std::string chosen = file(c.chosen);
    // The same name is chosen twice within one click, first answered No and then Yes. That shows a
    // No deletes nothing for good but only leads back to the chooser.
    s.play(dlg, {Step::click("txtLine"), Step::choose(chosen), Step::answer(forms::kAnswerNo),
                 Step::choose(chosen), Step::answer(forms::kAnswerYes)});

    EXPECT_EQ(s.prompts(), (std::vector<std::string>{chooser("", chosen), kAskNo,
                                                     chooser(chosen, chosen), kAskYes}));
    // The path is accepted after the deletion, so the box may name a file that no longer exists.
    EXPECT_EQ(dlg.txtLine.Text(), chosen);
    for (const char* f : c.deleted) EXPECT_FALSE(exists(f)) << f;
    for (const char* f : c.kept) EXPECT_TRUE(exists(f)) << f;
    EXPECT_TRUE(s.reports().empty());
}

// The deletion set is a base name plus known extensions, not a prefix. For lines.shp it takes
// lines.SBN and lines.shp.xml, but leaves Lines.dbf, lines2.dbf and lines.shp.bak: the extension
// ignores case, the base does not. The question also comes when only companions exist, as with
// lines.prj and lines.cpg. It comes even if nothing will be deleted, as for "readme", which stays.
// The base ends at the last dot of the file name alone, so the dot in the folder "out.v1" does not
// count.
INSTANTIATE_TEST_SUITE_P(
    Names, ExistingFile,
    ::testing::Values(
        DeleteCase{
            "Shapefile",
            "lines.shp",
            {"lines.shp", "lines.shx", "lines.dbf", "lines.prj", "lines.SBN", "lines.shp.xml"},
            {"lines.shp.bak", "lines", "lines2.dbf", "Lines.dbf", "lines_old.shp", "other.shp"}},
        // Another dataset whose name begins with the chosen base name is not the shapefile's.
        DeleteCase{"DottedNeighbour",
                   "roads.shp",
                   {"roads.shp", "roads.shx", "roads.dbf"},
                   {"roads.2019.shp", "roads.2019.shx", "roads.2019.dbf", "roads.v2.shp"}},
        DeleteCase{"OnlyACompanionLeft", "lines.shp", {"lines.prj", "lines.cpg"}, {"lines.txt"}},
        DeleteCase{"WildcardsTakenLiterally",
                   "l*s.shp",
                   {"l*s.shp", "l*s.dbf"},
                   {"lines.shp", "loads.dbf", "l?s.shp"}},
        DeleteCase{"BaseNameUpToTheLastDot", "a.b.shp", {"a.b.shp", "a.b.dbf"}, {"a.dbf"}},
        // Without ".shp" the shapefile is written as name.shp: the chosen file is no part of it.
        DeleteCase{
            "NameWithoutExtension", "notes", {"notes.dbf"}, {"notes", "notes.txt", "notes2"}},
        DeleteCase{"LoneFileWithoutExtension", "readme", {}, {"readme", "readme2", "readm.e"}},
        DeleteCase{"NameWithoutExtensionInAFolderWithADot",
                   "out.v1/lines",
                   {"out.v1/lines.dbf"},
                   {"out.v1/lines", "out.dbf", "out.v1.dbf"}},
        DeleteCase{
            "OtherKindOfFileNamedLikeAGeoPackage", "data.txt", {}, {"data.txt", "data.gpkg"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A cancel in the chooser that came back after a refused name or a No gives up the choice: the
// box keeps what it held before the click (nothing on the first use), nothing is deleted, and the
// Process rule runs as after any click.
struct CancelCase {
    const char* name;
    bool inMap;    // the name chosen is the data of a layer (refused), else a file outside (No)
    bool earlier;  // the box holds a path chosen before
    bool byKey;    // the chooser opens for a key, else for a click
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class CancelAfterRefusal : public OutputPath, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelAfterRefusal, EndsTheChoiceAndTheBoxKeepsItsText) {
    const CancelCase& c = GetParam();
    // The files exist in every case. Whether they are also a layer of the map decides between the
    // refusal and the question about deleting.
    shapefile(s, "stations", wkbPoint);
    if (c.inMap) s.map().addLayer(file("stations.shp"));
    open();
    // With these picks and all records forced, the Process rule depends only on whether the box
    // holds a path.
    s.play(dlg, {Step::pick({"cmbField", 0}, 0), Step::pick({"cmbField", 1}, 1),
                 Step::pick({"cmbField", 3}, 2), Step::pick({"cmbField", 4}, 3)});
    std::string before;
    if (c.earlier) {
        before = file("earlier.shp");
        s.play(dlg, {Step::click("txtLine"), Step::choose(before)});
    }
    // With an earlier path the rule gives enabled, so the button is first disabled, and the other
    // way round. A handler that skipped the rule would leave the wrong state.
    dlg.cmdProcess.SetEnabled(!c.earlier);  // the opposite of what the rule gives
    const auto shown = s.prompts().size();
    const std::string chosen = file("stations.shp");

    s.play(dlg, {c.byKey ? Step::keyPress("txtLine", 'x') : Step::click("txtLine"),
                 Step::choose(chosen), Step::answer(c.inMap ? forms::kAnswerOk : forms::kAnswerNo),
                 Step::cancelChooser("Output Line Shapefile")});

    const auto prompts = s.prompts();
    const std::vector<std::string> refusal =
        c.inMap ? std::vector<std::string>{"beep", kErrorBox} : std::vector<std::string>{kAskNo};
    // With an earlier path and a refused name the lines are: chooser from earlier.shp to
    // stations.shp, beep, error box, chooser from stations.shp to cancel. For a No the two middle
    // lines become the single question.
    std::vector<std::string> expected{chooser(before, chosen)};
    expected.insert(expected.end(), refusal.begin(), refusal.end());
    expected.push_back(chooser(chosen, "cancel"));
    EXPECT_EQ(std::vector<std::string>(prompts.begin() + shown, prompts.end()), expected);
    // The handler must be finished after the cancel. A further prompt would need a step the script
    // does not have.
    EXPECT_EQ(s.user().outcome().kind, forms::scripted::Outcome::Kind::StepsExhausted)
        << s.user().outcome().describe();
    EXPECT_EQ(dlg.txtLine.Text(), before);
    EXPECT_EQ(dlg.cmdProcess.Enabled(), c.earlier) << "the Process rule ran";
    // Box and chooser differ from here on: the box went back to its earlier text, while the
    // chooser still holds the name that was turned down.
    EXPECT_EQ(dlg.cdlgLine.FileName(), chosen) << "a cancel leaves the chooser's name";
    for (const char* f : {"stations.shp", "stations.shx", "stations.dbf"})
        EXPECT_TRUE(exists(f)) << f;
    EXPECT_TRUE(s.reports().empty());
}

// The flags are inMap, earlier and byKey. A key is tried only with an earlier path in the box,
// once for a refusal and once for a No.
INSTANTIATE_TEST_SUITE_P(Loops, CancelAfterRefusal,
                         ::testing::Values(CancelCase{"RefusedOnFirstUse", true, false, false},
                                           CancelCase{"RefusedWithAnEarlierPath", true, true,
                                                      false},
                                           CancelCase{"RefusedForAKey", true, true, true},
                                           CancelCase{"NoOnFirstUse", false, false, false},
                                           CancelCase{"NoWithAnEarlierPath", false, true, false},
                                           CancelCase{"NoForAKey", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A cancel at the first showing also keeps the box, whatever the name the chooser kept now names:
// a file the last run wrote, or one the map now shows, is neither offered for deletion nor
// refused after a cancel.
TEST_F(OutputPath, CancelAsksNothingAboutTheNameTheChooserKept) {
    open();
    for (const bool inMap : {false, true}) {
        SCOPED_TRACE(inMap ? "in the map" : "a file outside the map");
        const std::string kept = file(inMap ? "shown.shp" : "written.shp");
        // The name is accepted without a question because its file does not exist yet. The file
        // has to be written after this step, or the deletion question would already appear here.
        s.play(dlg, {Step::click("txtLine"), Step::choose(kept)});
        shapefile(s, inMap ? "shown" : "written", wkbPoint);
        if (inMap) s.map().addLayer(kept);
        const auto shown = s.prompts().size();

        // The chooser opens with a name that now exists, and in the second round is map data. If
        // the handler looked at that name before the cancel, an extra prompt would be recorded.
        s.play(dlg, {Step::click("txtLine"), Step::cancelChooser()});

        const auto prompts = s.prompts();
        EXPECT_EQ(std::vector<std::string>(prompts.begin() + shown, prompts.end()),
                  std::vector<std::string>{chooser(kept, "cancel")});
        EXPECT_EQ(dlg.txtLine.Text(), kept);
        EXPECT_TRUE(exists(inMap ? "shown.dbf" : "written.dbf"));
    }
    EXPECT_TRUE(s.reports().empty());
}

// A file among those to delete that cannot be deleted: the handler reports it, and the box keeps
// the path chosen before.
class FailedDeletion : public OutputPath, public ::testing::WithParamInterface<bool> {};

TEST_P(FailedDeletion, IsReportedAndTheBoxKeepsItsText) {
    const bool byKey = GetParam();
    touch("lines.shp");
    touch("lines.dbf");
    // Only lines.dbf loses its write permission. What becomes of lines.shp is not checked, so the
    // test does not fix the order of deletion.
    fs::permissions(file("lines.dbf"), fs::perms::owner_read | fs::perms::group_read);
    open();
    s.play(dlg, {Step::click("txtLine"), Step::choose(file("first.shp"))});

    s.play(dlg, {byKey ? Step::keyPress("txtLine", 'x') : Step::click("txtLine"),
                 Step::choose(file("lines.shp")), Step::answer(forms::kAnswerYes)});

    // Stops the test on a mismatch, because the next check reads the first report and there might
    // be none.
    ASSERT_EQ(s.reports().size(), 1u);
    // The outer handler comes first and the function it called second, and each name ends in a
    // blank. The click and the key path must both report through their own handler.
    EXPECT_EQ(test::callStack(s.reports()[0]),
              (std::vector<std::string>{byKey ? "txtLine_KeyPress " : "txtLine_Click ",
                                        "GetShapeName "}));
    // The new path may reach the box only after the deletion has succeeded, so first.shp is still
    // there. The dialog also stays loaded after the reported error.
    EXPECT_EQ(dlg.txtLine.Text(), file("first.shp"));
    EXPECT_TRUE(exists("lines.dbf"));
    EXPECT_TRUE(dlg.Loaded());
}

INSTANTIATE_TEST_SUITE_P(ClickOrKey, FailedDeletion, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Key" : "Click"; });

}  // namespace
