// The quorvane program run as a subprocess on small fixtures; outputs are read back with plain
// GDAL.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "support/gdal_fixture.h"
#include "support/run_program.h"
#include "support/shapefile_reader.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using ::testing::HasSubstr;

// Runs the built program on small CSV, shapefile and GeoPackage inputs and checks its exit status,
// both output streams and the files it leaves. A test writes its inputs into dir, joins argument
// lists with operator+, and calls run(), which starts the program inside that folder so that
// relative names work. Printed text is compared whole where the wording is fixed and by fragments
// elsewhere; geometry goes through ends() so that number formatting does not matter. The shared
// lists such as kWellsRun leave out --output, which each test appends.
const std::string kProgram = QUORVANE_BINARY_DIR "/bin/quorvane";

// Takes the left list by value and appends to that copy, so the shared constants stay unchanged.
// Order matters to the callers: an option given again on the right replaces the earlier one, as
// when --from-x Name follows the --from-x FX of kWellsRun.
Args operator+(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lines of text, each ended by a line feed.
std::string lines(std::initializer_list<std::string> each) {
    std::string text;
    for (const auto& line : each) text += line + "\n";
    return text;
}

// The two ends of a line in WKT, as (x1, y1, x2, y2).
std::vector<double> ends(const std::string& wkt) {
    OGRGeometry* g = nullptr;
    if (OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &g) != OGRERR_NONE) return {};
    // createFromWkt hands over a new geometry, and the owner frees it on each return below.
    OGRGeometryUniquePtr owned(g);
    const auto* line = dynamic_cast<const OGRLineString*>(g);
    // A geometry that is no line string or has another number of points gives an empty vector.
    // That differs from the four expected numbers, so the comparison fails instead of reading
    // points that do not exist.
    if (!line || line->getNumPoints() != 2) return {};
    return {line->getX(0), line->getY(0), line->getX(1), line->getY(1)};
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folders, files and sources of one test; the program runs inside the folder.
class ProgramTest : public ::testing::Test {
protected:
    // The working folder is the test's own, so arguments such as wells.csv or lines.shp name files
    // in it and messages show them in that short form.
    test::ProgramResult run(const Args& args) const {
        return test::runProgram(kProgram, args, dir.path());
    }

    // As the program names it: the working folder, with links resolved.
    std::string absolute(const std::string& name) const {
        // Only the folder is resolved and the name is appended afterwards, because canonical()
        // throws for a path that does not exist. This lets a test name an output before or after
        // it is written.
        return (fs::canonical(dir.path()) / name).string();
    }
    bool exists(const std::string& name) const { return fs::exists(dir.file(name)); }

    // A CSV with the .csvt that types its columns.
    void writeCsv(const std::string& name, const std::string& types,
                  const std::string& rows) const {
        // The name comes without its extension, since both files are built from it. The types are
        // one comma-separated line with one entry for each column; they decide which fields the
        // program offers, so a String column such as Name is not among the coordinates.
        test::writeFile(dir.file(name + ".csv"), rows);
        test::writeFile(dir.file(name + ".csvt"), types + "\n");
    }

    // wells: two records of from/to coordinates with Z and two attributes.
    void writeWells() const {
        // Record A moves by 3, 4 and 12, which gives 5 in the plane and 13 in space; record B
        // moves by 6, 8 and 24, which gives 10 and 26. Whole distances allow exact comparisons.
        writeCsv("wells", "String,Integer,Real,Real,Real,Real,Real,Real",
                 "Name,Code,FX,FY,FZ,TX,TY,TZ\n"
                 "A,7,0.5,-1.25,1,3.5,2.75,13\n"
                 "B,8,10,20,2,16,28,26\n");
    }

    // stations: 3D points in UTM 33N with the other end in attributes.
    void writeStations(const std::string& name = "stations.shp") const {
        test::VectorFixture fx;
        // The layer is named after the file, so lines.shp gets a layer called lines.
        fx.layer = fs::path(name).stem().string();
        fx.geometry = wkbPoint25D;
        fx.epsg = 32633;
        fx.fields = {{"ID", OFTInteger}, {"TX", OFTReal}, {"TY", OFTReal}, {"TZ", OFTReal}};
        // The first point moves by 3, 4 and 12 to its target, giving 5 and 13. The second moves by
        // 0, 7 and 24, giving 7 and 25, and covers a line with no extent in x.
        fx.rows = {{{"1", "103", "204", "22"}, "POINT Z (100 200 10)"},
                   {{"2", "-50.5", "7", "24"}, "POINT Z (-50.5 0 0)"}};
        test::writeFixture("ESRI Shapefile", dir.file(name), fx);
    }

    test::TempDir dir;
};

// Holds the input, the four planar fields and the record choice, but no Z fields and no verb, so
// it fits behind a --table, a --map or a mix of sources.
const Args kWellsChoices = {"--input", "wells", "--from-x", "FX", "--from-y",  "FY",
                            "--to-x",  "TX",    "--to-y",   "TY", "--records", "all"};
// Built from kWellsChoices while the program starts up, so it must stay below it: constants in one
// source file are initialised in the order they are written.
const Args kWellsRun = Args{"run", "--table", "wells.csv"} + kWellsChoices;
const std::string kAddLayerBox =
    R"(msgbox "Add Layer?" "Add new shapefile to the map as a layer?" YesNo+Question -> )";

TEST_F(ProgramTest, TableRunWritesEachRecordAsALineAndPrintsTheTranscript) {
    writeWells();
    const auto r =
        run(Args{"run", "--table", "wells.csv"} + kWellsChoices +
            Args{"--from-z", "FZ", "--to-z", "TZ", "--output", "lines.shp", "--add-layer"});
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.err, "");
    // The whole transcript is compared, so its order counts too. With --add-layer the box is
    // answered Yes, and a second beep and the "Completed!" box follow before the summary.
    EXPECT_EQ(r.out,
              lines({"beep", kAddLayerBox + "Yes", "beep",
                     R"(msgbox "Quorvane" "Completed!" OKOnly -> OK)",
                     "wrote " + absolute("lines.shp") + ": 2 lines",
                     "  fields: Name, Code, FX, FY, FZ, TX, TY, TZ, Dist_2D, Dist_3D, From_X, "
                     "From_Y, From_Z, To_X, To_Y, To_Z"}));

    const test::LayerInfo out = test::readShapefile(dir.file("lines.shp"));
    EXPECT_EQ(out.geometryType, "Line String");
    // Asserted, not just expected, because the loop below indexes two features.
    ASSERT_EQ(out.features.size(), 2u);
    struct Expected {
        const char* name;
        int code;
        double fx, fy, fz, tx, ty, tz, d2, d3;
    };
    const Expected expected[] = {{"A", 7, 0.5, -1.25, 1, 3.5, 2.75, 13, 5, 13},
                                 {"B", 8, 10, 20, 2, 16, 28, 26, 10, 26}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& f = out.features[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(f.text("Name"), e.name);
        EXPECT_EQ(f.number("Code"), e.code);
        // Both sides are lists of four doubles, from x and y and then to x and y. The line stays
        // planar although Z fields were chosen; the heights appear in attributes only.
        EXPECT_EQ(ends(f.wkt), (std::vector<double>{e.fx, e.fy, e.tx, e.ty})) << f.wkt;
        EXPECT_DOUBLE_EQ(f.number("Dist_2D"), e.d2);
        EXPECT_DOUBLE_EQ(f.number("Dist_3D"), e.d3);
        EXPECT_DOUBLE_EQ(f.number("From_X"), e.fx);
        EXPECT_DOUBLE_EQ(f.number("From_Y"), e.fy);
        EXPECT_DOUBLE_EQ(f.number("From_Z"), e.fz);
        EXPECT_DOUBLE_EQ(f.number("To_X"), e.tx);
        EXPECT_DOUBLE_EQ(f.number("To_Y"), e.ty);
        EXPECT_DOUBLE_EQ(f.number("To_Z"), e.tz);
        // The coordinate fields the user chose are copied too.
        EXPECT_DOUBLE_EQ(f.number("FZ"), e.fz);
        EXPECT_DOUBLE_EQ(f.number("TX"), e.tx);
    }
}

// Qt and what it brings are loaded for the windows only: a run maps none of it, and the gui
// verb loads its module (here to find no display and say so).
TEST_F(ProgramTest, OnlyTheGuiVerbLoadsTheWindows) {
    writeWells();
    // Starts the program through env. Removing the display variables makes the gui verb fail on
    // any machine, also one with a desktop, and LD_DEBUG=files makes the glibc loader report on
    // standard error each library it loads.
    const auto loaded = [&](const Args& args) {
        return test::runProgram("/usr/bin/env",
                                Args{"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                     "QT_QPA_PLATFORM", "LD_DEBUG=files", kProgram} +
                                    args,
                                dir.path());
    };
    const auto r = loaded(kWellsRun + Args{"--output", "lines.shp"});
    ASSERT_EQ(r.status, 0) << r.describe();
    // The loader's report is in standard error, so the absence of the name there means that no Qt
    // library was loaded, directly or through another one.
    EXPECT_EQ(r.err.find("libQt5"), std::string::npos) << "a run loaded Qt";

    const auto g = loaded(Args{"gui", "--table", "wells.csv"});
    // The missing display ends the gui verb with status 1, but only after its module and Qt were
    // loaded, which the next two checks read from the loader's report.
    EXPECT_EQ(g.status, 1) << g.describe();
    EXPECT_NE(g.err.find("quorvane_gui.so"), std::string::npos) << g.err;
    EXPECT_NE(g.err.find("libQt5Widgets"), std::string::npos) << "the module brings Qt";
    EXPECT_NE(g.err.find("quorvane: no display to open windows on"), std::string::npos) << g.err;
}

TEST_F(ProgramTest, PointLayerRunTakesTheFromEndFromTheShape) {
    writeStations();
    const Args sources = {"--from-x", "[Shape]", "--from-y", "[Shape]", "--from-z", "[Shape]",
                          "--to-x",   "TX",      "--to-y",   "TY",      "--to-z",   "TZ"};
    const auto r = run(Args{"run", "--layer", "stations.shp", "--input", "stations : Shapefile"} +
                       sources + Args{"--records", "all", "--output", "lines.shp"});
    ASSERT_EQ(r.status, 0) << r.describe();
    // Without --add-layer the box is answered No, and neither the second beep nor the "Completed!"
    // box appears. FX, FY and FZ have no counterpart here, as the from end comes from the
    // geometry.
    EXPECT_EQ(r.out,
              lines({"beep", kAddLayerBox + "No", "wrote " + absolute("lines.shp") + ": 2 lines",
                     "  fields: ID, TX, TY, TZ, Dist_2D, Dist_3D, From_X, From_Y, From_Z, "
                     "To_X, To_Y, To_Z"}));

    const test::LayerInfo out = test::readShapefile(dir.file("lines.shp"));
    ASSERT_EQ(out.features.size(), 2u);
    const auto& a = out.features[0];
    EXPECT_EQ(a.text("ID"), "1");
    EXPECT_EQ(ends(a.wkt), (std::vector<double>{100, 200, 103, 204})) << a.wkt;
    EXPECT_DOUBLE_EQ(a.number("From_X"), 100);
    EXPECT_DOUBLE_EQ(a.number("From_Y"), 200);
    EXPECT_DOUBLE_EQ(a.number("From_Z"), 10);
    EXPECT_DOUBLE_EQ(a.number("Dist_2D"), 5);
    EXPECT_DOUBLE_EQ(a.number("Dist_3D"), 13);
    const auto& b = out.features[1];
    // The second line starts at height 0 and keeps its x, so the to end differs in y alone and the
    // planar distance is 7.
    EXPECT_EQ(ends(b.wkt), (std::vector<double>{-50.5, 0, -50.5, 7})) << b.wkt;
    EXPECT_DOUBLE_EQ(b.number("Dist_2D"), 7);
    EXPECT_DOUBLE_EQ(b.number("Dist_3D"), 25);

    // The lines are in the points' coordinate system.
    ASSERT_TRUE(out.hasPrj);
    OGRSpatialReference written, utm33;
    ASSERT_EQ(written.importFromWkt(out.srsWkt.c_str()), OGRERR_NONE);
    utm33.importFromEPSG(32633);
    // The two systems are compared by meaning, because the WKT in a .prj and the one built from
    // the EPSG code can differ in names and layout.
    EXPECT_TRUE(written.IsSame(&utm33)) << out.srsWkt;
}

TEST_F(ProgramTest, InputsListsEachEntryWithItsSixFieldLists) {
    writeWells();
    writeStations();
    // The names in the document differ from the file names in their capitals, so the listing shows
    // that entries take the document's names.
    test::writeFile(dir.file("map.json"), R"({"maps": [{"name": "Layers",
        "tables": [{"name": "Wells", "source": "wells.csv"}],
        "layers": [{"name": "Stations", "source": "stations.shp"}]}]})");
    const auto r = run({"inputs", "--map", "map.json"});
    ASSERT_EQ(r.status, 0) << r.describe();
    // Code is offered because it is numeric, though it is no coordinate, while the String column
    // Name is left out. The point layer's list starts with [Shape] in addition to its numeric
    // fields.
    const std::string wells = R"("Code", "FX", "FY", "FZ", "TX", "TY", "TZ")";
    const std::string stations = R"("[Shape]", "ID", "TX", "TY", "TZ")";
    // The Z lists differ from the planar ones by a leading "[None]", since a height may be left
    // out and a planar coordinate may not.
    EXPECT_EQ(
        r.out,
        lines({"Wells : Table", "  From X: " + wells, "  From Y: " + wells,
               "  From Z: \"[None]\", " + wells, "  To X: " + wells, "  To Y: " + wells,
               "  To Z: \"[None]\", " + wells, "Stations : Shapefile", "  From X: " + stations,
               "  From Y: " + stations, "  From Z: \"[None]\", " + stations, "  To X: " + stations,
               "  To Y: " + stations, "  To Z: \"[None]\", " + stations}));
    EXPECT_EQ(r.err, "");
}

// Without arguments: what it is, a command that runs as printed, and where the help is.
TEST_F(ProgramTest, NoArgumentsTellsWhatItIsACommandThatRunsAndWhereHelpIs) {
    const auto r = run({});
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.err, "");
    // The output must be exactly three lines: what the program does, the example command and the
    // pointer to the help.
    std::vector<std::string> said;
    std::istringstream text(r.out);
    for (std::string line; std::getline(text, line);) said.push_back(line);
    ASSERT_EQ(said.size(), 3u) << r.out;
    EXPECT_THAT(said[0], HasSubstr("two-point line"));
    EXPECT_THAT(said[2], HasSubstr("quorvane run --help"));

    // The printed command is split at blanks, without a shell, so it can hold no quoted argument
    // with a blank in it.
    std::istringstream command(said[1]);
    Args words;
    for (std::string word; command >> word;) words.push_back(word);
    ASSERT_GE(words.size(), 2u);
    ASSERT_EQ(words[0], "quorvane");
    // The program's name is dropped because run() supplies the path of the built program itself.
    words.erase(words.begin());
    // The table has to carry the name and the columns that the printed command uses, and the
    // output checked below has to be the one it names. A change to the example in the program
    // therefore needs a change here.
    test::writeFile(dir.file("bores.csv"), "ID,X1,Y1,X2,Y2\n1,0,0,3,4\n");
    const auto ran = run(words);
    ASSERT_EQ(ran.status, 0) << ran.describe();
    EXPECT_EQ(test::readShapefile(dir.file("bores_lines.shp")).features.size(), 1u);
}

TEST_F(ProgramTest, ExitStatusesAndTheirMessages) {
    writeWells();
    writeStations();
    // Three numeric columns are one short of the four planar coordinates, so this table leaves the
    // command disabled.
    writeCsv("three", "String,Real,Real,Real", "Name,FX,FY,TX\nA,0,0,3\n");
    // The second row has no FX. It makes the run fail at object id 2, after a good first record.
    writeCsv("nulls", "String,Real,Real,Real,Real", "Name,FX,FY,TX,TY\nA,0,0,3,4\nB,,1,2,2\n");
    // The folder serves two cases: it holds a stations.csv whose entry shares its name with the
    // stations.shp layer, and it is itself given as an output.
    fs::create_directories(dir.file("other"));
    writeCsv("other/stations", "Real,Real,Real,Real", "FX,FY,TX,TY\n0,0,1,1\n");
    // The surplus comma is on the second line of the text, which the expected message has to name.
    test::writeFile(dir.file("syntax.json"), "{\"maps\": [\n  {\"name\": \"L\",, }]}");
    test::writeFile(dir.file("type.json"), R"({"maps": [{"tables": [{"source": 5}]}]})");
    test::writeFile(dir.file("key.json"),
                    R"({"maps": [{"tables": [{"source": "wells.csv", "colour": 1}]}]})");
    test::writeFile(dir.file("list.json"), "[]");
    test::writeFile(dir.file("nomaps.json"), R"({"maps": []})");
    test::writeFile(dir.file("gone.json"),
                    R"({"maps": [{"layers": [{"name": "Gone", "source": "gone.shp"}]}]})");
    // Names no input, so each case adds its own. The null case appends another --output, which
    // replaces out.shp; that keeps out.shp absent for the check at the end.
    const Args choices = Args{"--from-x", "FX", "--from-y",  "FY",  "--to-x",   "TX",
                              "--to-y",   "TY", "--records", "all", "--output", "out.shp"};

    // An empty err or out is a demand, not a gap: the stream must then be empty. A case that
    // prints something has to give at least a fragment of it.
    struct Case {
        const char* what;
        Args args;
        int status;
        std::vector<std::string> err;  // fragments of standard error, in order
        std::string out{};             // a fragment of standard output; empty: none at all
    };
    // The cases run in order in one folder. Many append to kWellsRun an option it already has and
    // rely on the later one winning: "Process disabled" sets --to-x FX and --to-y FY, so both ends
    // are the same point. Status 2 stands for a refused request and 1 for a run that failed while
    // working.
    const Case cases[] = {
        {"completed", kWellsRun + Args{"--output", "ok.shp"}, 0, {}, "wrote "},
        {"help", {"--help"}, 0, {}, "quorvane inputs [MAP]"},
        {"run help", {"run", "--help"}, 0, {}, "--overwrite-fields"},
        {"version", {"--version"}, 0, {}, "quorvane "},
        {"unknown option",
         kWellsRun + Args{"--output", "out.shp", "--bogus"},
         2,
         {"unknown option \"--bogus\""}},
        {"missing choices",
         {"run", "--table", "wells.csv", "--input", "wells", "--from-x", "FX"},
         2,
         {"missing --from-y, --to-x, --to-y, --output"}},
        {"no map", {"inputs"}, 2, {"no map given"}},
        {"listing for programs",
         {"inputs", "--plain", "--table", "wells.csv"},
         0,
         {},
         "input\twells : Table\nfrom-x\tCode\nfrom-x\tFX\n"},
        {"run without a map",
         {"run"},
         2,
         {"no map given. A map is what the dialog works on", "--table SOURCE",
          "--map FILE.json. For example:\n  quorvane run --table bores.csv --from-x X1"}},
        {"input matching no entry",
         Args{"run", "--table", "wells.csv", "--layer", "stations.shp", "--input", "Nope"} +
             choices,
         2,
         {"--input \"Nope\" is no entry", "\"wells : Table\", \"stations : Shapefile\""}},
        {"input matching two entries",
         Args{"run", "--table", "other/stations.csv", "--layer", "stations.shp", "--input",
              "stations"} +
             choices,
         2,
         {"matches 2 entries; give the whole entry text, or choose one by its position with "
          "--input-index 1 to 2",
          "\"stations : Table\", \"stations : Shapefile\""}},
        {"field the list does not offer",
         kWellsRun + Args{"--from-x", "Name", "--output", "o.shp"},
         2,
         {"--from-x \"Name\"", R"(offers "Code", "FX", "FY", "FZ", "TX", "TY", "TZ")"}},
        {"selected records without a selection",
         kWellsRun + Args{"--records", "selected", "--output", "o.shp"},
         2,
         {"--records selected", "\"Selected Records\" is disabled", "run `quorvane inputs`"}},
        {"Process disabled",
         kWellsRun + Args{"--to-x", "FX", "--to-y", "FY", "--output", "o.shp"},
         2,
         {"\"Process\" is disabled: the line would start and end at the same planar point"}},
        {"command disabled",
         Args{"run", "--table", "three.csv", "--input", "three"} + choices,
         2,
         {"\"Quorvane\" is disabled"}},
        {"map whose only layer cannot be opened",
         {"inputs", "--map", "gone.json"},
         2,
         {"\"Quorvane\" is disabled", "not valid: \"Gone\""},
         "Not offered:\n  Gone (layer): not valid: the source cannot be opened: "},
        {"missing map document",
         {"inputs", "--map", "nothere.json"},
         2,
         {"nothere.json: cannot open the map document"}},
        {"missing source",
         {"inputs", "--table", "nothere.csv"},
         2,
         {"--table nothere.csv: the source cannot be opened"}},
        {"malformed map document",
         {"inputs", "--map", "syntax.json"},
         2,
         {"syntax.json: ", "line 2, column"}},
        {"wrong type in the map document",
         {"inputs", "--map", "type.json"},
         2,
         {"type.json: maps[0].tables[0].source: expected a string"}},
        {"unknown key in the map document",
         {"inputs", "--map", "key.json"},
         2,
         {"key.json: maps[0].tables[0].colour: unknown key"}},
        {"map document not an object",
         {"inputs", "--map", "list.json"},
         2,
         {"list.json: expected an object"}},
        {"map document without a map",
         Args{"run", "--map", "nomaps.json", "--input", "wells"} + choices,
         2,
         {"quorvane: nomaps.json: maps: holds no map; a document needs one, its focus map\n"}},
        {"output in the current map",
         Args{"run", "--table", "wells.csv", "--layer", "stations.shp"} + kWellsChoices +
             Args{"--output", "stations.shp"},
         2,
         {"--output stations.shp: This file already exists in the current map"},
         "msgbox \"Error\""},
        {"output that is no shapefile",
         kWellsRun + Args{"--output", "wells.csv"},
         2,
         {"--output wells.csv: the output is a line shapefile, so its name ends in .shp"}},
        {"output naming a folder",
         kWellsRun + Args{"--output", "other"},
         2,
         {"--output other: is a folder"}},
        {"map to save into a missing folder",
         kWellsRun + Args{"--output", "o.shp", "--save-map", "nodir/saved.json"},
         2,
         {"--save-map nodir/saved.json: ", "does not exist"}},
        {"output folder missing",
         kWellsRun + Args{"--output", "nodir/out.shp"},
         2,
         {"--output nodir/out.shp: the folder ", "/nodir does not exist"}},
        {"null coordinate",
         Args{"run", "--table", "nulls.csv", "--input", "nulls"} + choices +
             Args{"--output", "nulls.shp"},
         1,
         {"cmdProcess_Click", "ProcessTheTableRecords", "Invalid use of Null",
          "(record with object id 2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = run(c.args);
        // A program killed by a signal has no exit status of its own, so a crash is ruled out
        // before the status is compared.
        ASSERT_EQ(r.signal, 0) << r.describe();
        EXPECT_EQ(r.status, c.status) << r.describe();
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        }
        // The search for each fragment starts behind the previous match, so the fragments must
        // come in the listed order and cannot overlap. After a miss the position stays, so that
        // one missing fragment does not make the rest fail with it.
        std::size_t at = 0;
        for (const std::string& part : c.err) {
            const std::size_t found = r.err.find(part, at);
            EXPECT_NE(found, std::string::npos) << "no \"" << part << "\" in\n" << r.err;
            if (found != std::string::npos) at = found + part.size();
        }
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_THAT(r.out, HasSubstr(c.out));
        }
    }
    // Nothing was written where the run was refused before the output.
    EXPECT_FALSE(exists("out.shp"));
    EXPECT_FALSE(exists("o.shp"));
    // The folder name given as output must not have been completed to a shapefile beside the
    // folder.
    EXPECT_FALSE(exists("other.shp"));
}

TEST_F(ProgramTest, DeleteExistingIsAnsweredByItsFlagOnly) {
    writeWells();
    // An older output with companions, and a neighbour whose name only starts the same.
    writeStations("lines.shp");
    // The index file is a companion that the fixture's driver does not write, so its removal shows
    // that the deletion goes by the shapefile's name. The neighbour shares the first letters but
    // not the whole name, and has to stay.
    test::writeFile(dir.file("lines.sbn"), "index");
    test::writeFile(dir.file("lines2.dbf"), "neighbour");

    // Without the flag the question gets no answer, and the run ends with status 3, apart from 1
    // for a failure and 2 for bad usage.
    const auto unanswered = run(kWellsRun + Args{"--output", "lines.shp"});
    EXPECT_EQ(unanswered.status, 3) << unanswered.describe();
    EXPECT_EQ(unanswered.out,
              "msgbox \"Warning!\" \"A file with this name already exists.  Delete it first?\" "
              "YesNo+Exclamation -> (no answer)\n");
    EXPECT_THAT(unanswered.err,
                HasSubstr("\"A file with this name already exists.  Delete it first?\""));
    EXPECT_THAT(unanswered.err, HasSubstr("--delete-existing"));
    // The points are still there, so the old shapefile was not touched before the question was
    // answered.
    EXPECT_EQ(test::readShapefile(dir.file("lines.shp")).geometryType, "3D Point");

    const auto answered = run(kWellsRun + Args{"--output", "lines.shp", "--delete-existing"});
    ASSERT_EQ(answered.status, 0) << answered.describe();
    // Only the start is compared here, because the usual transcript of a completed run follows the
    // answered box.
    EXPECT_THAT(answered.out,
                ::testing::StartsWith("msgbox \"Warning!\" \"A file with this name already "
                                      "exists.  Delete it first?\" YesNo+Exclamation -> Yes\n"));
    const test::LayerInfo out = test::readShapefile(dir.file("lines.shp"));
    EXPECT_EQ(out.geometryType, "Line String");
    EXPECT_EQ(out.features.size(), 2u);
    // The old companions went; a table's lines have no coordinate system to leave a .prj.
    EXPECT_FALSE(exists("lines.prj"));
    EXPECT_FALSE(exists("lines.sbn"));
    EXPECT_TRUE(exists("lines2.dbf"));
}

TEST_F(ProgramTest, OverwriteValuesIsAnsweredByItsFlagOnly) {
    // The input already has a Dist_2D column, and its 9 differs from the true distance of 5, so
    // the output shows which of the two was written.
    writeCsv("dist", "String,Real,Real,Real,Real,Real", "Name,FX,FY,TX,TY,Dist_2D\nA,0,0,3,4,9\n");
    const Args runDist = {"run", "--table",   "dist.csv", "--input",  "dist",     "--from-x",
                          "FX",  "--from-y",  "FY",       "--to-x",   "TX",       "--to-y",
                          "TY",  "--records", "all",      "--output", "lines.shp"};
    // The expected box up to its answer, shared by both runs. The line breaks of the message are
    // printed as the characters \r\n, which keeps the box on one line of the transcript.
    const std::string box =
        "msgbox \"Overwrite Values?\" \"The following fields are found in your input file: "
        "Dist_2D\\r\\nPress YES to overwrite values for Dist_2D in the output file\\r\\nor NO to "
        "exit function\" YesNo+Critical -> ";

    const auto unanswered = run(runDist);
    EXPECT_EQ(unanswered.status, 3) << unanswered.describe();
    // This box shows "No" when the flag is missing, where the deletion box shows "(no answer)".
    // The status is 3 for both.
    EXPECT_EQ(unanswered.out, box + "No\n");
    EXPECT_THAT(unanswered.err, HasSubstr("\"Overwrite Values?\""));
    EXPECT_THAT(unanswered.err, HasSubstr("--overwrite-fields"));
    // The question comes before the output is created, so a run that ends here leaves neither the
    // shapefile nor its table.
    EXPECT_FALSE(exists("lines.shp"));
    EXPECT_FALSE(exists("lines.dbf"));

    const auto answered = run(runDist + Args{"--overwrite-fields"});
    ASSERT_EQ(answered.status, 0) << answered.describe();
    EXPECT_THAT(answered.out, ::testing::StartsWith(box + "Yes\n"));
    const test::LayerInfo out = test::readShapefile(dir.file("lines.shp"));
    ASSERT_EQ(out.features.size(), 1u);
    // The computed 5 has replaced the input's 9, under the same field name.
    EXPECT_DOUBLE_EQ(out.features[0].number("Dist_2D"), 5);
}

TEST_F(ProgramTest, SavedMapHoldsTheAddedLayerAndRunsAgain) {
    writeWells();
    writeStations();
    // The stations layer takes no part in the run. It is there to show that the saved map keeps
    // its other entries besides the added one.
    const auto r =
        run(Args{"run", "--table", "wells.csv", "--layer", "stations.shp"} + kWellsChoices +
            Args{"--output", "lines.shp", "--add-layer", "--save-map", "saved.json"});
    ASSERT_EQ(r.status, 0) << r.describe();
    const std::string saved = readText(dir.file("saved.json"));
    // The source is saved as a bare name, as the document and the shapefile lie in the same
    // folder.
    EXPECT_THAT(saved, HasSubstr("\"source\": \"lines.shp\"")) << saved;

    const auto inputs = run({"inputs", "--map", "saved.json"});
    ASSERT_EQ(inputs.status, 0) << inputs.describe();
    EXPECT_THAT(inputs.out, HasSubstr("wells : Table\n"));
    EXPECT_THAT(inputs.out, HasSubstr("stations : Shapefile\n"));

    // The lines are in the saved map now, so the dialog will not write over them.
    const auto again = run(Args{"run", "--map", "saved.json"} + kWellsChoices +
                           Args{"--output", "lines.shp", "--delete-existing"});
    // The refusal comes although --delete-existing is given: the flag answers the question about
    // an existing file, not the rule against writing over a source of the map. The status is
    // therefore 2 and not 3.
    EXPECT_EQ(again.status, 2) << again.describe();
    EXPECT_THAT(again.err, HasSubstr("This file already exists in the current map"));
    // Both lines of the first run are still there, so nothing was deleted on the way to the
    // refusal.
    EXPECT_EQ(test::readShapefile(dir.file("lines.shp")).features.size(), 2u);
}

TEST_F(ProgramTest, ARecordThatEndsTheRunIsToldInOnePlainLineAfterTheReport) {
    const std::string types = "Integer,Real,Real,Real,Real";
    // The third row lacks FX and the fourth is good. The output must hold records 1 and 2 only,
    // which shows that the run ends at the bad record and does not pass over it.
    writeCsv("third", types, "ID,FX,FY,TX,TY\n1,0,0,3,4\n2,1,1,2,2\n3,,1,2,2\n4,0,0,1,1\n");
    // The text "n/a" stands in a column typed Real, so this record fails while it is read, unlike
    // an empty cell, which reads as null.
    writeCsv("second", types, "ID,FX,FY,TX,TY\n1,0,0,3,4\n2,n/a,1,2,2\n");
    writeCsv("first", types, "ID,FX,FY,TX,TY\n1,0,,3,4\n");
    // A point layer whose other end has no To X in its second feature.
    test::VectorFixture points;
    points.layer = "ends";
    points.geometry = wkbPoint;
    points.fields = {{"ID", OFTInteger}, {"TX", OFTReal}, {"TY", OFTReal}};
    // The nullopt gives the second feature a null TX while its point is good, so the failure lies
    // in the attribute and not in the shape.
    points.rows = {{{"1", "3", "4"}, "POINT (0 0)"}, {{"2", std::nullopt, "4"}, "POINT (1 1)"}};
    test::writeFixture("GPKG", dir.file("ends.gpkg"), points);
    // And one whose second feature has no point at all.
    points.layer = "bare";
    // The same fixture is used again with other rows. The empty WKT leaves the second feature
    // without a geometry, while its TX and TY are now both filled.
    points.rows = {{{"1", "3", "4"}, "POINT (0 0)"}, {{"2", "3", "4"}, ""}};
    test::writeFixture("GPKG", dir.file("bare.gpkg"), points);
    const Args table = {"--from-x", "FX", "--from-y", "FY", "--to-x", "TX", "--to-y", "TY"};
    const Args layer = {"--from-x", "[Shape]", "--from-y", "[Shape]",
                        "--to-x",   "TX",      "--to-y",   "TY"};
    // The advice common to all the expected lines. It stands between the cause and the sentence on
    // what the output holds.
    const std::string skip = "; --skip-bad-records leaves such records out; ";
    // The description is how the report ends and the line is what follows it, so each case checks
    // the same failure in both forms.
    struct Case {
        const char* what;
        Args args;
        std::string description;  // the report's, as the failing operation gave it
        std::string line;         // the last line of standard error
        std::vector<double> ids;  // of the lines the output holds
    };
    // The sentence on the output changes with the count: "the 2 lines", "the one line", or "no
    // line" when the first record fails. The ids list the same records, so each message is checked
    // against the shapefile itself.
    const Case cases[] = {
        {"a null coordinate after two lines",
         Args{"--table", "third.csv"} + table,
         "Invalid use of Null (record with object id 3)",
         "quorvane: failed at the record with object id 3, field \"FX\", value \"null\": Invalid "
         "use of Null" +
             skip + "out.shp holds the 2 lines written before record 3",
         {1, 2}},
        {"a value the reader refused",
         Args{"--table", "second.csv"} + table,
         "(driver CSV, dataset second.csv, layer second)",
         "quorvane: failed at the record with object id 2: The record with object id 2 does not "
         "read as the source holds it: Invalid value type found in record 2 for field FX. This "
         "warning will no longer be emitted. (driver CSV, dataset second.csv, layer second)" +
             skip + "out.shp holds the one line written before record 2",
         {1}},
        {"the first record",
         Args{"--table", "first.csv"} + table,
         "Invalid use of Null (record with object id 1)",
         "quorvane: failed at the record with object id 1, field \"FY\", value \"null\": Invalid "
         "use of Null" +
             skip + "out.shp holds no line: the run ended at its first record",
         {}},
        {"a point layer",
         Args{"--layer", "ends.gpkg"} + layer,
         "Invalid use of Null (record with object id 2)",
         "quorvane: failed at the record with object id 2, field \"TX\", value \"null\": Invalid "
         "use of Null" +
             skip + "out.shp holds the one line written before record 2",
         {1}},
        {"a point layer's record without a point",
         Args{"--layer", "bare.gpkg"} + layer,
         "Object variable or With block variable not set (IPoint)\n\tThe record with object id 2 "
         "holds no point: its geometry is empty or missing. (record with object id 2)",
         "quorvane: failed at the record with object id 2, field \"[Shape]\", value \"\": Object "
         "variable or With block variable not set (IPoint): The record with object id 2 holds no "
         "point: its geometry is empty or missing." +
             skip + "out.shp holds the one line written before record 2",
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes out.shp, and one left by the case before would raise the question about
        // deleting it. Removing a file that is not there is no error, so the first case needs no
        // exception.
        fs::remove(dir.file("out.shp"));
        fs::remove(dir.file("out.shx"));
        fs::remove(dir.file("out.dbf"));
        fs::remove(dir.file("out.cpg"));
        fs::remove(dir.file("out.prj"));
        // With --quiet the transcript is dropped, so standard output must be empty even though the
        // run fails.
        const auto r = run(Args{"run", "--quiet"} + c.args + Args{"--output", "out.shp"});
        EXPECT_EQ(r.status, 1) << r.describe();
        EXPECT_EQ(r.out, "");
        // The report as the error viewer shows it, whole, then the line.
        const std::size_t report =
            r.err.find("Record Call Stack Sequence - Bottom line is error line.\n");
        // The search runs from the end, so it finds the closing message and not an earlier mention
        // of the program.
        const std::size_t line = r.err.rfind("quorvane: ");
        ASSERT_NE(report, std::string::npos) << r.err;
        ASSERT_NE(line, std::string::npos) << r.err;
        EXPECT_LT(report, line) << r.err;
        // The report has to end with the description and a blank line directly before the closing
        // message, so nothing may be printed between the two.
        EXPECT_THAT(r.err.substr(0, line), ::testing::EndsWith(c.description + "\n\n"));
        // The comparison reaches to the end of the stream, so the message must also be the last
        // thing printed.
        EXPECT_EQ(r.err.substr(line), c.line + "\n");
        // What the line says is on disk, as GDAL reads it.
        std::vector<double> ids;
        for (const auto& f : test::readShapefile(dir.file("out.shp")).features)
            ids.push_back(f.number("ID"));
        // The lists are compared in order and length, so a line too many or a missing one fails,
        // whatever the message claimed.
        EXPECT_EQ(ids, c.ids);
    }
    // A failure before the shapefile (a field too many) is no record's, and leaves nothing.
    std::string wide = "FX,FY,TX,TY", values = "0,0,3,4";
    // Four coordinate columns and 252 more make 256, one above the 255 fields that the message
    // names.
    for (int i = 0; i < 252; ++i) {
        wide += ",c" + std::to_string(i);
        values += ",1";
    }
    test::writeFile(dir.file("wide.csv"), wide + "\n" + values + "\n");
    const auto before =
        run(Args{"run", "--quiet", "--table", "wide.csv"} + table + Args{"--output", "wide.shp"});
    EXPECT_EQ(before.status, 1) << before.describe();
    EXPECT_THAT(before.err, HasSubstr("at most 255"));
    EXPECT_THAT(before.err, ::testing::Not(HasSubstr("failed at the record")));
    // The field count is refused before the shapefile is created, so no empty output stays behind.
    EXPECT_FALSE(exists("wide.shp"));
}

}  // namespace

// Names and values come from files: an escape sequence in one reaches the terminal as text, in
// every line that shows it, and an argument echoed whole is cut.
TEST_F(ProgramTest, NamesValuesAndArgumentsReachTheTerminalPrintableAndShort) {
    // The column name is split after \x07 because a hexadecimal escape takes in all hex digits
    // that follow, and the "a" of "ame" is one. The second row has no FX, which gives the messages
    // below a record to name.
    writeCsv("ctl", "Integer,String,Real,Real,Real,Real",
             "ID,N\x1b]0;owned\x07"
             "ame,F\x1b[2JX,FY,TX,TY\n1,A\x1b[31m" +
                 std::string(300, 'x') + ",0,0,3,4\n2,B,,1,2,2\n");
    // The field is chosen by its raw name, escape byte included. Only what is printed is made
    // readable; the match with the source's field uses the true bytes.
    const Args choices = {"--input", "ctl", "--from-x", "F\x1b[2JX", "--from-y",  "FY",
                          "--to-x",  "TX",  "--to-y",   "TY",        "--records", "all"};
    // The same table is run twice, since the failure and the skipped record are told by different
    // messages and both show the field name.
    const auto failed =
        run(Args{"run", "--table", "ctl.csv"} + choices + Args{"--output", "failed.shp"});
    EXPECT_EQ(failed.status, 1) << failed.describe();
    EXPECT_THAT(failed.err, HasSubstr("quorvane: failed at the record with object id 2, field "
                                      "\"F\\x1B[2JX\", value \"null\""));
    const auto skipped = run(Args{"run", "--table", "ctl.csv", "--skip-bad-records"} + choices +
                             Args{"--output", "skipped.shp"});
    EXPECT_EQ(skipped.status, 0) << skipped.describe();
    EXPECT_THAT(skipped.err, HasSubstr("quorvane: skipped the record with object id 2, field "
                                       "\"F\\x1B[2JX\", value \"null\""));
    // A byte count explains the cut: N, the escape byte, "]0;" and "owned" make exactly 10, so the
    // \x07 and "ame" fall away.
    EXPECT_THAT(skipped.err, HasSubstr("quorvane: field \"N\\x1B]0;owned\\x07ame\" is written as "
                                       "\"N\\x1B]0;owned\": a dBASE name holds at most 10 bytes"));
    EXPECT_THAT(skipped.out, HasSubstr("  fields: ID, N\\x1B]0;owned, F\\x1B[2JX, FY"));
    // The checks above find the readable form; these make sure that the raw control bytes appear
    // nowhere beside it.
    for (const auto* r : {&failed, &skipped}) {
        EXPECT_EQ(r->out.find('\x1b'), std::string::npos) << r->out;
        EXPECT_EQ(r->err.find('\x1b'), std::string::npos) << r->err;
        EXPECT_EQ(r->err.find('\x07'), std::string::npos) << r->err;
    }

    writeWells();
    // Long enough to flood a terminal if echoed, yet below the 128 KiB that Linux allows for a
    // single argument, so the program can still be started.
    const std::string big(102400, 'Z');
    // The long text goes through different routes: an input name, a field name, a coordinate
    // system, a source and the verb. Each reports it in a message of its own, so each has to cut
    // it.
    for (const Args& args :
         {Args{"run", "--table", "wells.csv", "--input", big, "--from-x", "FX", "--from-y", "FY",
               "--to-x", "TX", "--to-y", "TY", "--output", "o.shp"},
          kWellsRun + Args{"--from-x", big, "--output", "o.shp"},
          kWellsRun + Args{"--srs", big, "--output", "o.shp"},
          Args{"inputs", "--table", big + ".csv"}, Args{big}}) {
        const auto r = run(args);
        // The description is cut for the failure report, as it could otherwise hold the long
        // argument in full.
        EXPECT_EQ(r.status, 2) << r.describe().substr(0, 1000);
        EXPECT_LT(r.err.size(), 1000u) << r.err.substr(0, 1000);
        // The echo shows 80 characters and then an ellipsis, so a change to that limit has to be
        // made here as well.
        EXPECT_THAT(r.err, HasSubstr(std::string(80, 'Z') + "…"));
        // The digits are the start of the length on purpose: they fit both 102400 and the 102404
        // of the source that has .csv added.
        EXPECT_THAT(r.err, HasSubstr(" (1024")) << "the length told";
    }
}
