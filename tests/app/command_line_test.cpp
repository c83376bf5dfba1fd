// The program's options for GIS users, run as a subprocess on fixtures built in code; what it
// writes is read back with plain GDAL.
#include <gdal_priv.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/dialog_words.h"
#include "dialog/frm_quorvane.h"
#include "support/gdal_fixture.h"
#include "support/run_program.h"
#include "support/shapefile_reader.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using ::testing::HasSubstr;
using ::testing::Not;

// The macro must expand to a quoted string literal, because it is joined to the path by placing
// two literals side by side.
const std::string kProgram = QUORVANE_BINARY_DIR "/bin/quorvane";

// Takes the left list by value, so a chain such as a + b + c keeps appending to one temporary and
// leaves constants like kLegsChoices unchanged. The left operand has to be an Args already, hence
// the spelled-out Args{...} at the start of the chains.
Args operator+(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A file that cannot be opened gives an empty string and no error, so a comparison of two texts
// says something only when one of them is known to exist.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether two coordinate systems are the same one, as OGR compares them.
bool sameSystem(const std::string& wkt, const std::string& userInput) {
    OGRSpatialReference a, b;
    // Text that OGR cannot parse, on either side, counts as a different system. An output whose
    // coordinate system is unreadable therefore fails the expectation instead of being compared as
    // an empty system.
    if (a.importFromWkt(wkt.c_str()) != OGRERR_NONE) return false;
    if (b.SetFromUserInput(userInput.c_str()) != OGRERR_NONE) return false;
    return a.IsSame(&b);
}

// GoogleTest builds a new fixture object for each test, so each test starts with its own TempDir,
// and output names such as a.shp or never.shp cannot meet those of another test.
class CommandLineTest : public ::testing::Test {
protected:
    // Hands the test's folder to runProgram along with the arguments. The tests count on relative
    // names such as legs.csv on the command line meaning files in that folder, the same ones that
    // dir.file() names.
    test::ProgramResult run(const Args& args) const {
        return test::runProgram(kProgram, args, dir.path());
    }
    bool exists(const std::string& name) const { return fs::exists(dir.file(name)); }

    // legs: two records of from/to coordinates.
    void writeLegs(const std::string& name = "legs") const {
        // Record 1 runs 30 along x and 40 along y, record 2 runs 3 and 4, so a complete run writes
        // two lines, with lengths 50 and 5.
        test::writeFile(dir.file(name + ".csv"),
                        "ID,FX,FY,TX,TY\n1,500000,5400000,500030,5400040\n2,1,2,4,6\n");
        // GDAL's CSV driver takes the column types from a .csvt beside the .csv. One Integer and
        // four Real columns make five numeric fields, one more than the four a table needs to be
        // offered.
        test::writeFile(dir.file(name + ".csvt"), "Integer,Real,Real,Real,Real\n");
    }

    // The .prj GDAL's own shapefile driver writes for a layer of this coordinate system.
    std::string prjGdalWrites(int epsg) const {
        test::VectorFixture fx;
        // The code is part of the layer name, so the reference files (ref32633.shp and its
        // companions) stay apart from the outputs of the run under test.
        fx.layer = "ref" + std::to_string(epsg);
        fx.geometry = wkbPoint;
        fx.epsg = epsg;
        fx.fields = {{"ID", OFTInteger}};
        test::writeFixture("ESRI Shapefile", dir.file(fx.layer + ".shp"), fx);
        return readText(dir.file(fx.layer + ".prj"));
    }

    test::TempDir dir;
};

// Answers every choice a run on legs.csv needs except the source and the output, which each test
// adds around it. The input is given by its bare name; the full text of the entry would be "legs :
// Table".
const Args kLegsChoices = {"--input", "legs", "--from-x", "FX", "--from-y",  "FY",
                           "--to-x",  "TX",   "--to-y",   "TY", "--records", "all"};

// Gives one UTM system in three spellings, and a geographic one, to --srs and reads each back from
// the output. The comparison is by meaning, because the spelling given need not be the spelling
// written.
TEST_F(CommandLineTest, TableCoordinateSystemGoesIntoTheOutputsPrj) {
    writeLegs();
    OGRSpatialReference utm;
    utm.importFromEPSG(32633);
    // exportToWkt allocates the text and leaves the caller to free it with CPLFree. It is copied
    // into a std::string first, so it can be released before any assertion has a chance to leave
    // the test.
    char* wkt = nullptr;
    utm.exportToWkt(&wkt);
    const std::string utmWkt = wkt;
    CPLFree(wkt);

    struct Case {
        const char* what;
        std::string srs;
        std::string same;  // the system the .prj must hold, as OGR reads user input
    };
    const Case cases[] = {
        {"authority code", "EPSG:32633", "EPSG:32633"},
        {"WKT", utmWkt, "EPSG:32633"},
        {"PROJ string", "+proj=utm +zone=33 +datum=WGS84 +units=m +no_defs", "EPSG:32633"},
        {"geographic", "EPSG:4326", "EPSG:4326"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter is raised before use, so the authority code case writes srs1. The byte
        // comparison after the loop reads srs1.prj, so that case has to stay first or the name
        // there has to change with it.
        const std::string out = "srs" + std::to_string(++n);
        const auto r = run(Args{"run", "--table", "legs.csv", "--srs", c.srs} + kLegsChoices +
                           Args{"--output", out + ".shp"});
        // An ASSERT, since reading the shapefile below makes sense only after a completed run.
        ASSERT_EQ(r.status, 0) << r.describe();
        const test::LayerInfo info = test::readShapefile(dir.file(out + ".shp"));
        EXPECT_TRUE(info.hasPrj);
        EXPECT_TRUE(sameSystem(info.srsWkt, c.same)) << info.srsWkt;
        EXPECT_EQ(info.features.size(), 2u);
    }
    // Byte for byte what GDAL writes for a layer in that system.
    EXPECT_EQ(readText(dir.file("srs1.prj")), prjGdalWrites(32633));

    // Without one, a table's output has no .prj, as before.
    const auto plain =
        run(Args{"run", "--table", "legs.csv"} + kLegsChoices + Args{"--output", "plain.shp"});
    ASSERT_EQ(plain.status, 0) << plain.describe();
    // Shows that the run did write its output; otherwise the absence of plain.prj would prove
    // nothing.
    EXPECT_TRUE(exists("plain.shp"));
    EXPECT_FALSE(exists("plain.prj"));
}

// Follows a table's system through a full circle: from the map document into the .prj, into the
// saved document, and from there into a second output.
TEST_F(CommandLineTest, MapDocumentTableCoordinateSystemIsUsedAndSaved) {
    writeLegs();
    test::writeFile(dir.file("map.json"),
                    R"({"maps": [{"tables": [{"source": "legs.csv",
                                              "spatial_reference": "EPSG:25832"}]}]})");
    // There is no --srs here, so the EPSG:25832 found in the output can only have come from the
    // map document.
    const auto r = run(Args{"run", "--map", "map.json"} + kLegsChoices +
                       Args{"--output", "a.shp", "--save-map", "saved.json"});
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_TRUE(sameSystem(test::readShapefile(dir.file("a.shp")).srsWkt, "EPSG:25832"));
    const std::string saved = readText(dir.file("saved.json"));
    // The saved text must be the code as it was given, not the long WKT it stands for.
    EXPECT_THAT(saved, HasSubstr(R"("spatial_reference": "EPSG:25832")")) << saved;

    // The saved document gives the table the same system again.
    const auto again =
        run(Args{"run", "--map", "saved.json"} + kLegsChoices + Args{"--output", "b.shp"});
    ASSERT_EQ(again.status, 0) << again.describe();
    // Compared as bytes. The check on a.shp above has already shown that the first output carries
    // a system, so two empty texts would not go unnoticed.
    EXPECT_EQ(readText(dir.file("b.prj")), readText(dir.file("a.prj")));

    // --srs reaches --save-map too.
    const auto fromOption =
        run(Args{"run", "--table", "legs.csv", "--srs", "EPSG:3035"} + kLegsChoices +
            Args{"--output", "c.shp", "--save-map", "option.json"});
    ASSERT_EQ(fromOption.status, 0) << fromOption.describe();
    EXPECT_THAT(readText(dir.file("option.json")),
                HasSubstr(R"("spatial_reference": "EPSG:3035")"));
}

// Covers each way a coordinate system can be refused, on the command line and in a map document.
// All of them must end with status 2 and without an output.
TEST_F(CommandLineTest, CoordinateSystemOgrCannotReadIsBadUsage) {
    writeLegs();
    // The three documents differ only in the value of spatial_reference: a code OGR does not know,
    // an empty string, and a JSON number where a string is expected. Each has to be refused with
    // the path of the member inside the document.
    test::writeFile(dir.file("bad.json"),
                    R"({"maps": [{"tables": [{"source": "legs.csv",
                                              "spatial_reference": "EPSG:999999"}]}]})");
    test::writeFile(dir.file("empty.json"),
                    R"({"maps": [{"tables": [{"source": "legs.csv", "spatial_reference": ""}]}]})");
    test::writeFile(
        dir.file("number.json"),
        R"({"maps": [{"tables": [{"source": "legs.csv", "spatial_reference": 4326}]}]})");
    struct Case {
        const char* what;
        Args args;
        std::vector<std::string> err;  // fragments of standard error, in order
    };
    // legs.csv exists in the folder, so the case that passes it to --srs shows that file access is
    // turned off, not that the file is missing. SetFromUserInput would by default try to open such
    // a name.
    const Case cases[] = {
        {"unknown code",
         Args{"run", "--table", "legs.csv", "--srs", "EPSG:999999"},
         {"--srs: ", "\"EPSG:999999\"", "crs not found"}},
        {"no coordinate system at all",
         Args{"run", "--table", "legs.csv", "--srs", "north-ish"},
         {"--srs: ", "\"north-ish\""}},
        {"a file name is not read",
         Args{"run", "--table", "legs.csv", "--srs", "legs.csv"},
         {"\"legs.csv\"", "ALLOW_FILE_ACCESS=NO"}},
        {"without a table",
         Args{"run", "--layer", "legs.csv", "--srs", "EPSG:4326"},
         {"--srs", "no --table"}},
        {"in a map document",
         Args{"run", "--map", "bad.json"},
         {"bad.json: maps[0].tables[0].spatial_reference: ", "\"EPSG:999999\""}},
        {"empty in a map document",
         Args{"run", "--map", "empty.json"},
         {"empty.json: maps[0].tables[0].spatial_reference: ", "empty string"}},
        {"not a text in a map document",
         Args{"run", "--map", "number.json"},
         {"number.json: maps[0].tables[0].spatial_reference: expected a string"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The remaining choices are complete and valid for legs.csv, which leaves the coordinate
        // system as the reason under test for the refusal.
        const auto r = run(c.args + kLegsChoices + Args{"--output", "never.shp"});
        EXPECT_EQ(r.status, 2) << r.describe();
        // Holds the end of the last fragment found, and each search starts there, so the fragments
        // must appear in the order given. A fragment that is not found leaves the position alone,
        // and the later ones are still looked for and reported on their own.
        std::size_t at = 0;
        for (const std::string& part : c.err) {
            const std::size_t found = r.err.find(part, at);
            EXPECT_NE(found, std::string::npos) << "no \"" << part << "\" in\n" << r.err;
            if (found != std::string::npos) at = found + part.size();
        }
        EXPECT_FALSE(exists("never.shp"));
        EXPECT_FALSE(exists("never.prj"));
    }
}

// Calls the translation directly in the test process, so it needs neither a folder nor a run of
// the program and is a plain TEST.
TEST(DialogWords, ControlNamesBecomeTheLabelsTheDialogShows) {
    frmQuorvane form;
    // Pairs of a message with control names and the same message with labels. In an indexed name
    // the number picks the label: cmbField(0) is "From X" and cmbField(4) is "To Y". Other
    // numbers, such as the 9 in "has no entry 9", must stay. The step 3 message names cmdProcess
    // twice, and both places have to change.
    const std::pair<std::string, std::string> cases[] = {
        {"cmbField(4) has no entry \"X\"", "\"To Y\" has no entry \"X\""},
        {"cmbField(0) is disabled", "\"From X\" is disabled"},
        {"cmbField(5) has no entry 9 (it holds 2)", "\"To Z\" has no entry 9 (it holds 2)"},
        {"optSelected is disabled", "\"Selected Records\" is disabled"},
        {"optSelected is inside frmRecs, which is disabled",
         "\"Selected Records\" is inside \"Selection\", which is disabled"},
        {"step 3 (click cmdProcess) refused: cmdProcess is disabled",
         "step 3 (click \"Process\") refused: \"Process\" is disabled"},
        {"pick cmbLayers 0", "pick \"Input Table or Point Layer\" 0"},
        {"txtLine is disabled", "\"Output Line Shapefile\" is disabled"},
        {"optAllRecs", "\"All Records\""},
        // Only whole names: a longer word, or an element without its index, is no control.
        {"cmbFieldX and xoptSelected and cmbField(9)",
         "cmbFieldX and xoptSelected and cmbField(9)"},
        {"form frmQuorvane is not loaded", "form frmQuorvane is not loaded"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(app::inDialogWords(form, text), expected);
}

// Gives one wrong choice per run and expects a message that names the option, the dialog's label
// and the reason, with no internal control name left in it.
TEST_F(CommandLineTest, RefusalsNameTheDialogsLabelsAndPointToInputs) {
    writeLegs();
    // Matches a control prefix at the start of a word when a capital follows, as in cmbField or
    // optSelected. Ordinary words such as "command" do not match.
    const std::regex controlName(R"(\b(cmb|opt|txt|cmd|frm|lbl)[A-Z])");
    struct Case {
        const char* what;
        Args args;
        std::string says;
    };
    // Valid choices for the four required fields, so that each case goes wrong in one option only.
    const Args choose = {"--from-x", "FX", "--from-y", "FY", "--to-x", "TX", "--to-y", "TY"};
    // ID2 is deliberately close to the real column ID: a field name has to match as a whole to be
    // accepted.
    const Case cases[] = {
        {"from x", {"--from-x", "ID2"}, R"(--from-x "ID2": "From X" has no entry "ID2")"},
        {"from y", {"--from-y", "ID2"}, R"(--from-y "ID2": "From Y" has no entry "ID2")"},
        {"from z", {"--from-z", "ID2"}, R"(--from-z "ID2": "From Z" has no entry "ID2")"},
        {"to x", {"--to-x", "ID2"}, R"(--to-x "ID2": "To X" has no entry "ID2")"},
        {"to y", {"--to-y", "ID2"}, R"(--to-y "ID2": "To Y" has no entry "ID2")"},
        {"to z", {"--to-z", "ID2"}, R"(--to-z "ID2": "To Z" has no entry "ID2")"},
        {"selected records",
         {"--records", "selected"},
         R"(--records selected: "Selected Records" is disabled (the input has no selected records))"},
        {"input", {"--input", "nothing"}, R"(--input "nothing" is no entry of the input list)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's own arguments come after the valid ones, so most options under test appear
        // twice, for example --from-x FX and then --from-x ID2. The expected messages depend on
        // the later value taking effect.
        const auto r =
            run(Args{"run", "--table", "legs.csv", "--input", "legs", "--records", "all"} + choose +
                c.args + Args{"--output", "never.shp"});
        EXPECT_EQ(r.status, 2) << r.describe();
        EXPECT_THAT(r.err, HasSubstr(c.says));
        // The newline is part of the expected text, so the hint must close its line.
        EXPECT_THAT(r.err, HasSubstr("; run `quorvane inputs` to see why\n"));
        EXPECT_FALSE(std::regex_search(r.err, controlName)) << r.err;
        EXPECT_FALSE(exists("never.shp"));
    }
}

// Tries output paths that have to be refused before anything is written, and two that have to be
// accepted and completed with a .shp extension.
TEST_F(CommandLineTest, OutputPathTheRunCannotWriteIsBadUsageBeforeTheRun) {
    writeLegs();
    fs::create_directory(dir.file("locked"));
    // Leaves read and enter permission but no write permission for anyone. The folder can then be
    // found and entered, and creating a file in it is the one thing that fails.
    fs::permissions(dir.file("locked"), fs::perms::owner_read | fs::perms::owner_exec |
                                            fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    struct Case {
        const char* what;
        std::string output;
        std::string says;  // empty: the run completes
        // The file a completed run must leave behind; looked at only when says is empty.
        std::string writes{};
    };
    // A path that ends in a dot counts as having the extension ".", so it is refused, while a path
    // with no extension at all gets .shp added. An upper-case .SHP is accepted and written in
    // lower case, as upper.shp.
    const Case cases[] = {
        {"another format's extension", "legs.gpkg", "ends in .shp, not .gpkg"},
        {"a text extension", "legs.txt", "ends in .shp, not .txt"},
        {"a trailing dot", "legs.shp.", "ends in .shp, not ."},
        {"missing folder", "nodir/legs.shp", "the folder " + dir.path() + "/nodir does not exist"},
        {"missing folders", "a/b/legs.shp", "/a/b does not exist"},
        {"a file as the folder", "legs.csv/legs.shp", dir.path() + "/legs.csv is not a folder"},
        {"folder without write permission", "locked/legs.shp", "does not take new files"},
        {"upper-case extension", "upper.SHP", "", "upper.shp"},
        {"no extension", "bare", "", "bare.shp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Args args = Args{"run", "--table", "legs.csv"} + kLegsChoices + Args{"--output", c.output};
        // The superuser writes anywhere: that case runs the program as nobody.
        std::string program = kProgram;
        // rfind with position 0 can match only at the very start, so this asks whether the path
        // begins with "locked/". Permission bits do not hold back user id 0, hence the second
        // condition.
        if (c.output.rfind("locked/", 0) == 0 && ::geteuid() == 0) {
            // Without setpriv there is no way here to give up the superuser's rights, and the case
            // is passed over.
            if (!fs::exists("/usr/bin/setpriv")) continue;
            // The other user must be able to enter the test's folder; otherwise the run could fail
            // there and never reach the locked folder that the case is about.
            fs::permissions(dir.path(), fs::perms::all);
            // setpriv starts the program named after its own options. It asks for a decision on
            // supplementary groups when the group id changes, and clearing them keeps the
            // superuser's groups from granting access.
            const Args asNobody{"--reuid=65534", "--regid=65534", "--clear-groups", kProgram};
            // A build under a folder only its owner may enter (a private temporary folder) is
            // no program nobody can start: that case cannot be shown there.
            if (test::runProgram("/usr/bin/setpriv", asNobody + Args{"--version"}, dir.path())
                    .status != 0) {
                std::cout << "[ SKIPPED  ] " << c.what << ": nobody cannot start " << kProgram
                          << "\n";
                continue;
            }
            // Puts setpriv's options and the path of quorvane in front of "run", so setpriv
            // becomes the program started and quorvane receives the same arguments as in the other
            // cases.
            args.insert(args.begin(), asNobody.begin(), asNobody.end());
            program = "/usr/bin/setpriv";
        }
        const auto r = test::runProgram(program, args, dir.path());
        // An empty says marks a path that must work; the run then has to write both records under
        // the name in writes.
        if (c.says.empty()) {
            EXPECT_EQ(r.status, 0) << r.describe();
            EXPECT_EQ(test::readShapefile(dir.file(c.writes)).features.size(), 2u);
            continue;
        }
        EXPECT_EQ(r.status, 2) << r.describe();
        // The message must repeat the path as it was typed, not a resolved or corrected form of
        // it.
        EXPECT_THAT(r.err, HasSubstr("quorvane: --output " + c.output + ": "));
        EXPECT_THAT(r.err, HasSubstr(c.says));
        // A refused path is a usage error, so it must not come with the call stack report that a
        // failure during a run prints.
        EXPECT_THAT(r.err, Not(HasSubstr("Call Stack")));
        EXPECT_EQ(r.out, "");
    }
    // Nothing was written for a refused name, and no private folder is left.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        // Walks the whole tree, the locked folder included. The accepted cases write upper.* and
        // bare.*, so any name starting with "legs." other than the two source files must have come
        // from a refused case.
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.rfind("legs.", 0) != 0 || name == "legs.csv" || name == "legs.csvt")
            << entry.path();
        EXPECT_EQ(name.find(".quorvane-"), std::string::npos) << entry.path();
    }
}

// Leaves out --input and --records in turn. A single entry needs no --input, two entries do, and
// all records are used even when the source has a selection.
TEST_F(CommandLineTest, InputAndRecordsHaveDefaults) {
    writeLegs();
    writeLegs("more");
    // A selection of one record: all records are still the default.
    test::writeFile(dir.file("selected.json"),
                    R"({"maps": [{"tables": [{"source": "legs.csv", "selection": [1]}]}]})");
    // The field choices alone. kLegsChoices would not do here, because it already gives --input
    // and --records.
    const Args fields = {"--from-x", "FX", "--from-y", "FY", "--to-x", "TX", "--to-y", "TY"};
    struct Case {
        const char* what;
        Args args;
        int status;
        std::size_t lines = 0;           // lines written, when it completes
        std::vector<std::string> err{};  // fragments of standard error
    };
    // selected.json selects one of the two records. By default both lines are still written, and
    // only --records selected brings the count down to 1.
    const Case cases[] = {
        {"one entry, neither option", Args{"run", "--table", "legs.csv"}, 0, 2},
        {"one entry with a selection", Args{"run", "--map", "selected.json"}, 0, 2},
        {"selected records asked for",
         Args{"run", "--map", "selected.json", "--records", "selected"}, 0, 1},
        {"two entries",
         Args{"run", "--table", "legs.csv", "--table", "more.csv"},
         2,
         0,
         {"missing --input: the dialog offers \"legs : Table\", \"more : Table\""}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = "default" + std::to_string(++n) + ".shp";
        const auto r = run(c.args + fields + Args{"--output", out});
        EXPECT_EQ(r.status, c.status) << r.describe();
        for (const std::string& part : c.err) EXPECT_THAT(r.err, HasSubstr(part));
        if (c.status == 0) {
            EXPECT_EQ(test::readShapefile(dir.file(out)).features.size(), c.lines);
        } else {
            EXPECT_FALSE(exists(out));
        }
    }
    // The help text has to state the same defaults that the cases above have just shown.
    const auto help = run({"run", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("--records all|selected   default: all"));
    EXPECT_THAT(help.out, HasSubstr("may be left out when the\n"));
}

// A shapefile layer written with plain GDAL: `numeric` real fields V1… and one feature.
void writeLayer(const std::string& path, OGRwkbGeometryType geometry, int numeric,
                const std::string& wkt) {
    test::VectorFixture fx;
    // A shapefile's layer takes its name from the file, so the stem of the path serves as the
    // layer name.
    fx.layer = fs::path(path).stem().string();
    fx.geometry = geometry;
    test::FixtureRow row{{}, wkt};
    // Adds a field and its value in the same step, so the two lists keep equal length and order.
    // With numeric at 3 the row holds V1=1, V2=2 and V3=3.
    for (int i = 1; i <= numeric; ++i) {
        fx.fields.push_back({"V" + std::to_string(i), OFTReal});
        row.values.push_back(std::to_string(i));
    }
    // Done after the loop because the row is copied into the list; values added later would not
    // reach it.
    fx.rows = {row};
    test::writeFixture("ESRI Shapefile", path, fx);
}

// Builds a map with one source for each reason the listing can give, then checks the explanations
// in the order they are printed.
TEST_F(CommandLineTest, InputsTellsWhatIsNotOfferedAndWhichValueMadeAColumnText) {
    writeLegs();
    // ID, N, FX and TY hold only numbers, which is exactly the four a table needs. One value
    // spoils each other column: "n/a" in record 2 for FY, "about 3" in record 3 for TX, "x" in
    // record 3 for TZ. The empty TZ of record 2 must not be blamed.
    test::writeFile(dir.file("mixed.csv"),
                    "ID,N,FX,FY,TX,TY,TZ\n1,7,0,0,1,1,5\n2,7,1,n/a,3,4,\n3,7,2,2,about 3,5,x\n");
    test::writeFile(dir.file("thin.csv"), "A,B\n1,2\n");
    // Declared text by its .csvt though every value is a number.
    test::writeFile(dir.file("declared.csv"), "ID,FX,FY,TX,TY\n1,0,0,1,1\n");
    // Declaring ID as String still leaves four Real columns, so the table stays on offer and its
    // text column can be explained.
    test::writeFile(dir.file("declared.csvt"), "String,Real,Real,Real,Real\n");
    // Each layer differs in the one point it tests: roads has enough fields but holds lines,
    // lonely is a point layer one field short, and pts meets both conditions but sits in a group.
    writeLayer(dir.file("roads.shp"), wkbLineString, 3, "LINESTRING (0 0,1 1)");
    writeLayer(dir.file("lonely.shp"), wkbPoint, 1, "POINT (0 0)");
    writeLayer(dir.file("pts.shp"), wkbPoint, 2, "POINT (0 0)");
    // gone.csv is never written, which gives the case of a source that cannot be opened. dem.tif
    // is not written either, but its expected line speaks only of the kind of layer.
    test::writeFile(dir.file("map.json"), R"({"maps": [{
        "tables": [{"source": "mixed.csv"}, {"source": "thin.csv"}, {"source": "declared.csv"},
                   {"source": "gone.csv"}],
        "layers": [{"source": "roads.shp"}, {"source": "lonely.shp"},
                   {"name": "Survey", "group": [{"source": "pts.shp"}]},
                   {"name": "DEM", "raster": "dem.tif"}]}]})");

    const auto r = run({"inputs", "--map", "map.json"});
    // The dialog itself reports the table it cannot open; the listing still comes.
    EXPECT_NE(r.status, 2) << r.describe();
    const auto missing = test::missingLineInOrder(
        r.out,
        {"mixed : Table", "  From X: \"ID\", \"N\", \"FX\", \"TY\"",
         "  text column \"FY\" holds numbers, but the record with object id 2 holds \"n/a\", which "
         "made it text",
         "  text column \"TX\" holds numbers, but the record with object id 3 holds \"about 3\", "
         "which made it text",
         "  text column \"TZ\" holds numbers, but the record with object id 3 holds \"x\", which "
         "made it text",
         "declared : Table",
         "  text column \"ID\": every value is a number, but the source declares the column text",
         "pts : Shapefile",
         "  in group \"Survey\": listed, but only a point layer at the top of the map enables the "
         "command",
         "Not offered:", "  thin (table): holds 2 numeric fields; a table needs 4",
         "  gone (table): not valid: the source cannot be opened: " + dir.path() +
             "/gone.csv: No such file or directory",
         "  roads (layer): its features are Line String, not points",
         "  lonely (layer): holds 1 numeric field; a point layer needs 2",
         "  DEM (layer): a raster layer, not a feature layer"});
    // An empty optional means nothing was missing; otherwise it holds the line that was not found,
    // which the message prints with the whole output.
    EXPECT_FALSE(missing) << *missing << " missing in\n" << r.out;
    // Reading the sources again tells nothing twice.
    EXPECT_EQ(r.err.find("cannot open gone.csv"), r.err.rfind("cannot open gone.csv")) << r.err;
}

// Neither source can enable the command: the table has two numeric fields and the point layer is
// in a group. The listing must still explain both.
TEST_F(CommandLineTest, InputsWithTheCommandDisabledStillTellsWhy) {
    test::writeFile(dir.file("thin.csv"), "A,B\n1,2\n");
    writeLayer(dir.file("pts.shp"), wkbPoint, 2, "POINT (0 0)");
    test::writeFile(dir.file("grouped.json"), R"({"maps": [{"tables": [{"source": "thin.csv"}],
        "layers": [{"name": "Survey", "group": [{"source": "pts.shp"}]}]}]})");
    const auto r = run({"inputs", "--map", "grouped.json"});
    EXPECT_EQ(r.status, 2) << r.describe();
    // The whole output is compared, so the notice must come first, tables must precede layers, and
    // no further line may appear.
    EXPECT_EQ(r.out,
              "(the command is disabled)\n"
              "Not offered:\n"
              "  thin (table): holds 2 numeric fields; a table needs 4\n"
              "  pts (layer in group \"Survey\"): a point layer in a group; only one at the top of "
              "the map enables the command\n");
    EXPECT_THAT(r.err, HasSubstr("\"Quorvane\" is disabled"));

    // The trailing underscore is needed: a variable called run would hide the member function run
    // inside its own initializer.
    const auto run_ =
        run(Args{"run", "--map", "grouped.json"} + kLegsChoices + Args{"--output", "never.shp"});
    EXPECT_EQ(run_.status, 2) << run_.describe();
    EXPECT_THAT(run_.err, HasSubstr("is disabled"));
    EXPECT_THAT(run_.err, HasSubstr("run `quorvane inputs` to see why"));
}

// A GeoPackage of the given layers, written with plain GDAL.
void writeGeoPackage(const std::string& path, const std::vector<test::VectorFixture>& layers) {
    // Creates the file with the first layer, so the list must not be empty. The other layers are
    // added to the file afterwards.
    test::writeFixture("GPKG", path, layers.front());
    GDALDatasetUniquePtr target(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE,
                                                  nullptr, nullptr, nullptr));
    ASSERT_TRUE(target);
    for (std::size_t i = 1; i < layers.size(); ++i) {
        // createFixture returns a C handle. Converting it into an owning pointer closes the
        // in-memory dataset at the end of each pass, after its layer has been copied.
        GDALDatasetUniquePtr memory(
            GDALDataset::FromHandle(test::createFixture("Memory", "", layers[i])));
        // An ASSERT leaves only this helper, which is why it returns void; the calling test
        // records the failure but goes on.
        ASSERT_TRUE(target->CopyLayer(memory->GetLayer(0), layers[i].layer.c_str()));
    }
    // Clears whatever error the opening or copying left behind, so that the check after closing
    // speaks for the closing alone.
    CPLErrorReset();
    target.reset();  // GDAL 3.6 has no Close(); a failed flush shows as the last error
    ASSERT_EQ(CPLGetLastErrorType(), CE_None) << CPLGetLastErrorMsg();
}

// One file with three layers must behave like three sources, whichever option names it: a table, a
// point layer and a layer that is not offered.
TEST_F(CommandLineTest, SourceOfSeveralLayersGivesEachByItsGeometry) {
    test::VectorFixture bores;
    bores.layer = "bores";
    // Four numeric fields are just enough for a table. bores sets no geometry, and its single row
    // gives the line from (0 0) to (3 4).
    bores.fields = {{"FX", OFTReal}, {"FY", OFTReal}, {"TX", OFTReal}, {"TY", OFTReal}};
    bores.rows = {{{"0", "0", "3", "4"}}};
    test::VectorFixture stations;
    stations.layer = "stations";
    stations.geometry = wkbPoint;
    stations.epsg = 32633;
    // Two numeric fields are just enough for a point layer.
    stations.fields = {{"TX", OFTReal}, {"TY", OFTReal}};
    stations.rows = {{{"10", "20"}, "POINT (1 2)"}};
    test::VectorFixture roads;
    roads.layer = "roads";
    roads.geometry = wkbLineString;
    roads.fields = {{"A", OFTReal}, {"B", OFTReal}};
    roads.rows = {{{"1", "2"}, "LINESTRING (0 0,1 1)"}};
    // Written in a different order from the one expected in the listing, where the table comes
    // before the point layer.
    writeGeoPackage(dir.file("multi.gpkg"), {stations, roads, bores});

    const std::vector<std::string> all = {
        "bores : Table", "stations : Shapefile",
        "Not offered:", "  roads (layer): its features are Line String, not points"};
    struct Case {
        const char* what;
        Args args;
        std::vector<std::string> listed;
        std::vector<std::string> absent{};
    };
    // The first two cases expect the same listing from --table and --layer. With the layer name
    // after the bar, only bores may show up, and the other layers must not even be listed as not
    // offered.
    const Case cases[] = {
        {"as a table", {"inputs", "--table", "multi.gpkg"}, all},
        {"as a layer", {"inputs", "--layer", "multi.gpkg"}, all},
        {"one layer named",
         {"inputs", "--table", "multi.gpkg|layername=bores"},
         {"bores : Table"},
         {"stations", "roads", "Not offered:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = run(c.args);
        ASSERT_EQ(r.status, 0) << r.describe();
        const auto missing = test::missingLineInOrder(r.out, c.listed);
        EXPECT_FALSE(missing) << *missing << " missing in\n" << r.out;
        for (const std::string& part : c.absent) EXPECT_THAT(r.out, Not(HasSubstr(part)));
    }

    // Each layer is a source of its own: runs read it, and a saved map names it.
    const auto points =
        run({"run", "--table", "multi.gpkg", "--srs", "EPSG:4326", "--input", "stations",
             "--from-x", "[Shape]", "--from-y", "[Shape]", "--to-x", "TX", "--to-y", "TY",
             "--output", "st.shp", "--save-map", "saved.json"});
    ASSERT_EQ(points.status, 0) << points.describe();
    const test::LayerInfo st = test::readShapefile(dir.file("st.shp"));
    // Must hold before features[0] is read below, since indexing an empty vector is undefined.
    ASSERT_EQ(st.features.size(), 1u);
    // The start comes from the point's geometry, chosen as [Shape], and the end from the fields TX
    // and TY.
    EXPECT_EQ(st.features[0].wkt, "LINESTRING (1 2,10 20)");
    EXPECT_TRUE(sameSystem(st.srsWkt, "EPSG:32633"));  // the layer's own, not the tables'
    const std::string saved = readText(dir.file("saved.json"));
    // Even roads, which is not offered, has to be kept in the saved map. The fragment for bores
    // ends in a comma because another member follows its source, while the other two stop at the
    // closing quote.
    for (const char* source : {R"("source": "multi.gpkg|layername=bores",)",
                               R"("source": "multi.gpkg|layername=stations")",
                               R"("source": "multi.gpkg|layername=roads")"})
        EXPECT_THAT(saved, HasSubstr(source)) << saved;
    EXPECT_THAT(saved, HasSubstr(R"("spatial_reference": "EPSG:4326")")) << saved;

    const auto table =
        run({"run", "--map", "saved.json", "--input", "bores", "--from-x", "FX", "--from-y", "FY",
             "--to-x", "TX", "--to-y", "TY", "--output", "bores.shp"});
    ASSERT_EQ(table.status, 0) << table.describe();
    // at() throws on an empty list, which GoogleTest reports as a failure of this test.
    EXPECT_EQ(test::readShapefile(dir.file("bores.shp")).features.at(0).wkt,
              "LINESTRING (0 0,3 4)");
    // This run has no --srs, so the system must have come through the saved document.
    EXPECT_TRUE(sameSystem(test::readShapefile(dir.file("bores.shp")).srsWkt, "EPSG:4326"));
}

// Compares a normal run with quiet ones. Quiet must drop the transcript from standard output but
// keep the closing summary and the messages on standard error.
TEST_F(CommandLineTest, QuietLeavesOutTheTranscriptOnly) {
    writeLegs();
    // FX is empty in record 2. As the .csvt declares the column Real, the value is read as null,
    // and the last run of this test fails on it.
    test::writeFile(dir.file("nulls.csv"), "ID,FX,FY,TX,TY\n1,0,0,1,1\n2,,1,2,2\n");
    test::writeFile(dir.file("nulls.csvt"), "Integer,Real,Real,Real,Real\n");
    // The program prints the resolved path, which differs from dir.path() if a symbolic link leads
    // there. Only the folder goes through canonical, because that call needs an existing path and
    // q.shp is not written yet.
    const std::string summary = "wrote " + (fs::canonical(dir.path()) / "q.shp").string() +
                                ": 2 lines\n  fields: ID, FX, FY, TX, TY, Dist_2D, From_X, From_Y, "
                                "To_X, To_Y\n";
    // Has to run before the quiet cases: the q.shp it leaves behind is what they delete or stumble
    // over.
    const auto loud = run(Args{"run", "--table", "legs.csv"} + kLegsChoices +
                          Args{"--output", "q.shp", "--add-layer"});
    ASSERT_EQ(loud.status, 0) << loud.describe();
    EXPECT_THAT(loud.out, ::testing::StartsWith("beep\nmsgbox \"Add Layer?\""));
    EXPECT_THAT(loud.out, ::testing::EndsWith(summary));

    struct Case {
        const char* what;
        Args args;
        int status;
        std::string out;
        std::string err;  // a fragment; empty: nothing at all
    };
    // The first case replaces q.shp and so leaves one for the second, which lacks
    // --delete-existing and must end with status 3. The third is refused for its extension with
    // status 2.
    const Case cases[] = {
        {"completed", Args{"--output", "q.shp", "--delete-existing", "--add-layer"}, 0, summary,
         ""},
        {"ended by an answer", Args{"--output", "q.shp"}, 3, "", "--delete-existing"},
        {"bad usage", Args{"--output", "q.gpkg"}, 2, "", "ends in .shp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = run(Args{"run", "--quiet", "--table", "legs.csv"} + kLegsChoices + c.args);
        EXPECT_EQ(r.status, c.status) << r.describe();
        EXPECT_EQ(r.out, c.out);
        if (c.err.empty()) {
            // Replacing an existing output may be reported on standard error; anything else there
            // must fail the case.
            EXPECT_THAT(r.err, ::testing::AnyOf(::testing::IsEmpty(), HasSubstr("deleted ")));
        } else {
            EXPECT_THAT(r.err, HasSubstr(c.err));
        }
    }
    // A failure's report still reaches standard error.
    const auto failed = run({"run", "--quiet", "--table", "nulls.csv", "--from-x", "FX", "--from-y",
                             "FY", "--to-x", "TX", "--to-y", "TY", "--output", "n.shp"});
    // Status 1 marks a run that failed on its data, apart from 2 for bad usage and 3 for a run
    // ended by an answer.
    EXPECT_EQ(failed.status, 1) << failed.describe();
    EXPECT_EQ(failed.out, "");
    EXPECT_THAT(failed.err, HasSubstr("Record Call Stack Sequence"));
    EXPECT_THAT(failed.err, HasSubstr("Invalid use of Null"));
}

TEST_F(CommandLineTest, AnUnknownOptionIsOneLineNamingTheNearestKnownOneAndTheHelp) {
    writeLegs();
    // Begins after the word "run" because that word changes: it is capitalized when it follows a
    // suggestion and lower case when it follows a semicolon.
    const std::string runHelp = " `quorvane run --help` for the options\n";
    struct Case {
        const char* what;
        Args args;
        std::string err;  // the whole of standard error
    };
    // A suggestion needs a near enough name: --from-q is one letter from three options and gets
    // all three, while --bogus and -x get none. For --output=o.shp the name is right, so the
    // suggestion shows the spelling with a space. Options are judged per command, so gui does not
    // know --output.
    const Case cases[] = {
        {"a letter left out",
         {"run", "--fromx", "FX"},
         "quorvane: unknown option \"--fromx\"; did you mean \"--from-x\"? Run" + runHelp},
        {"two letters swapped",
         {"run", "--form-y", "FY"},
         "quorvane: unknown option \"--form-y\"; did you mean \"--from-y\"? Run" + runHelp},
        {"other letter case",
         {"run", "--Skip-Bad-Records"},
         "quorvane: unknown option \"--Skip-Bad-Records\"; did you mean \"--skip-bad-records\"? "
         "Run" +
             runHelp},
        {"as near to three",
         {"run", "--from-q", "FX"},
         "quorvane: unknown option \"--from-q\"; did you mean \"--from-x\", \"--from-y\" or "
         "\"--from-z\"? Run" +
             runHelp},
        {"the value after an equals sign",
         {"run", "--output=o.shp"},
         "quorvane: unknown option \"--output=o.shp\"; did you mean \"--output o.shp\"? Run" +
             runHelp},
        {"near to none", {"run", "--bogus"}, "quorvane: unknown option \"--bogus\"; run" + runHelp},
        {"too short to guess", {"run", "-x"}, "quorvane: unknown option \"-x\"; run" + runHelp},
        {"of another command's help",
         {"inputs", "--tabel", "legs.csv"},
         "quorvane: unknown option \"--tabel\"; did you mean \"--table\"? Run `quorvane inputs "
         "--help` for the options\n"},
        {"an option of run only",
         {"gui", "--output", "o.shp"},
         "quorvane: unknown option \"--output\"; run `quorvane gui --help` for the options\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first element of a case is the command. The table goes in behind it and the rest
        // follows, so the program sees, for example, "run --table legs.csv --fromx FX". A case
        // needs at least that one element.
        const auto r =
            run(Args{c.args[0], "--table", "legs.csv"} + Args(c.args.begin() + 1, c.args.end()));
        EXPECT_EQ(r.status, 2) << r.describe();
        // Compares all of standard error, so a usage text printed after the line would fail the
        // case.
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// Two entries that read the same can only be told apart by position. The listing must show each
// one's position and source, and run must accept that position or ask for it.
TEST_F(CommandLineTest, EntriesOfOneTextAreChosenByTheirPosition) {
    // Two CSVs named alike in two folders: the dialog lists "Dup : Table" twice.
    fs::create_directories(dir.file("a"));
    fs::create_directories(dir.file("b"));
    // The ids differ between the files, 1 in the first and 7 and 8 in the second, so the ids in an
    // output reveal which file was read.
    test::writeFile(dir.file("a/Dup.csv"), "ID,FX,FY,TX,TY\n1,0,0,3,4\n");
    test::writeFile(dir.file("b/Dup.csv"), "ID,FX,FY,TX,TY\n7,1,1,2,2\n8,5,5,6,6\n");
    // The order given here sets the positions: a/Dup.csv is 1 and b/Dup.csv is 2.
    const Args map = {"--table", "a/Dup.csv", "--table", "b/Dup.csv"};

    const auto listing = run(Args{"inputs"} + map);
    EXPECT_EQ(listing.status, 0) << listing.describe();
    EXPECT_EQ(test::missingLineInOrder(
                  listing.out,
                  {"Dup : Table",
                   "  entry 1 of 2 named \"Dup : Table\": choose it with --input \"Dup : Table\" "
                   "--input-index 1 (source a/Dup.csv)",
                   "Dup : Table",
                   "  entry 2 of 2 named \"Dup : Table\": choose it with --input \"Dup : Table\" "
                   "--input-index 2 (source b/Dup.csv)"}),
              std::nullopt)
        << listing.out;

    const Args fields = {"--from-x", "FX", "--from-y", "FY", "--to-x", "TX", "--to-y", "TY"};
    const std::string offered = "; the dialog offers \"Dup : Table\", \"Dup : Table\"";
    struct Case {
        const char* what;
        Args args;
        int status;
        std::vector<double> ids{};  // of the lines written, when it completes
        std::string err{};          // a fragment of standard error when it does not
    };
    // With --input the position counts among the entries that match; without it, in the whole
    // list. Both ways lead to the same file here, as the list holds only these two. Positions
    // start at 1, so 0 is refused as a value and 3 as past the end.
    const Case cases[] = {
        {"the whole text and the second",
         {"--input", "Dup : Table", "--input-index", "2"},
         0,
         {7, 8}},
        {"the name and the first", {"--input", "Dup", "--input-index", "1"}, 0, {1}},
        {"the second of the whole list", {"--input-index", "2"}, 0, {7, 8}},
        {"the whole text alone",
         {"--input", "Dup : Table"},
         2,
         {},
         "quorvane: --input \"Dup : Table\" matches 2 entries; choose one by its position with "
         "--input-index 1 to 2 (`quorvane inputs` shows each one's source)" +
             offered},
        {"the name alone",
         {"--input", "Dup"},
         2,
         {},
         "quorvane: --input \"Dup\" matches 2 entries; choose one by its position with "
         "--input-index 1 to 2"},
        {"neither",
         {},
         2,
         {},
         "quorvane: missing --input: the dialog offers \"Dup : Table\", \"Dup : Table\""
         "; choose one with --input, or by its position with --input-index 1 to 2"},
        {"past the entries",
         {"--input", "Dup : Table", "--input-index", "3"},
         2,
         {},
         "quorvane: --input-index 3: --input \"Dup : Table\" matches 2 entries" + offered},
        {"no position",
         {"--input-index", "0"},
         2,
         {},
         "quorvane: --input-index takes a position from 1 in the input list, not \"0\""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A name of its own for each case, so an output left by an earlier success cannot be taken
        // for one written by a refused run.
        const std::string out = "dup" + std::to_string(++n) + ".shp";
        const auto r = run(Args{"run", "--quiet"} + map + c.args + fields + Args{"--output", out});
        EXPECT_EQ(r.status, c.status) << r.describe();
        if (c.status != 0) {
            EXPECT_THAT(r.err, HasSubstr(c.err));
            EXPECT_FALSE(exists(out));
            continue;
        }
        std::vector<double> ids;
        for (const auto& f : test::readShapefile(dir.file(out)).features)
            ids.push_back(f.number("ID"));
        // Compares the order as well as the values, so the lines must follow the order of the
        // source records.
        EXPECT_EQ(ids, c.ids);
    }
}

}  // namespace
