// What the program deletes and writes, seen on disk: every file the map shows survives whatever
// path the output or the saved document reaches it by, and a Yes deletes only the chosen
// shapefile's own files, all or none. The program runs as a subprocess; the folder is compared
// before and after, file by file, by content.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/gdal_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The macro has to expand to a string literal, because it is joined to the suffix by literal
// concatenation at compile time.
const std::string kProgram = QUORVANE_BINARY_DIR "/bin/quorvane";

// Binary mode keeps the bytes as they are on disk, so two snapshots compare by exact content. A
// file that cannot be opened gives an empty string, not an error.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every entry under `root` by its relative path: a file by its content, a link by its target,
// a folder as such. Links are not followed.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const fs::path& root) {
    Snapshot out;
    // With its default options the iterator does not enter a linked folder, so what lies behind
    // such a link is listed once, under its real name.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        // The relative path is computed on the text alone. fs::relative would resolve links first
        // and file a link under its target's name.
        const std::string rel = it->path().lexically_relative(root).string();
        // This test must come first: is_fifo and is_directory follow links, so a link to a folder
        // would be recorded as a folder, and a link to a file would be read as that file.
        // Replacing a link by a copy of its target would then go unnoticed.
        if (it->is_symlink()) {
            out[rel] = "link -> " + fs::read_symlink(it->path()).string();
        } else if (it->is_fifo()) {
            out[rel] = "FIFO";  // opening one to read would wait for a writer
        } else if (it->is_directory()) {
            out[rel] = "folder";
        } else {
            // The prefix keeps the kinds apart: a file whose content is the word folder does not
            // compare equal to a folder.
            out[rel] = "file " + readText(it->path());
        }
    }
    return out;
}

// The map every case starts from: the table wells (the run's input) and the point layer st, both
// in data/, and what the case adds.
struct World {
    // Only a reference to the folder is kept, so the TempDir must outlive the World.
    explicit World(const test::TempDir& d) : dir(d) {}
    const test::TempDir& dir;
    // Each entry is the text of one complete JSON object. run() pastes it into the document
    // unchecked, putting the comma before it.
    std::vector<std::string> layers;  // JSON layer entries besides st

    std::string path(const std::string& name) const { return dir.file(name); }
    // Missing parent folders are made first. For a name without a folder the parent is the
    // temporary folder itself, and create_directories leaves an existing folder alone.
    void write(const std::string& name, const std::string& text) const {
        fs::create_directories(fs::path(path(name)).parent_path());
        test::writeFile(path(name), text);
    }
    // The target is stored as given and comes first, as in ln -s. A relative target is resolved
    // from the link's own folder, and it need not exist: one case links to nowhere.txt on purpose.
    void link(const std::string& target, const std::string& name) const {
        fs::create_symlink(target, path(name));
    }
    // Writes a real one-point shapefile through GDAL. The stem drops only the last extension, so
    // roads.2019.shp gets the layer name roads.2019 and stays distinct from roads.
    void shapefile(const std::string& name) const {
        test::VectorFixture fx;
        fx.layer = fs::path(name).stem().string();
        fx.geometry = wkbPoint;
        fx.fields = {{"ID", OFTInteger}, {"TX", OFTReal}, {"TY", OFTReal}};
        fx.rows = {{{"1", "3", "4"}, "POINT (0 0)"}};
        fs::create_directories(fs::path(path(name)).parent_path());
        test::writeFixture("ESRI Shapefile", path(name), fx);
    }
    // Makes a valid GeoTIFF of 2 by 2 pixels in the test's own process, which needs the GDAL
    // drivers registered; registering them again in a later case does no harm.
    void raster(const std::string& name) const {
        GDALAllRegister();
        // Closing the dataset flushes it to disk, so the file is complete before the first
        // snapshot and before the program opens it.
        GDALClose(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path(name).c_str(), 2, 2,
                                                                           1, GDT_Byte, nullptr));
    }
};

// One run and its whole permitted effect on the folder. Among these cases the status is 0 for a
// finished run, 1 when the deletion fails, 2 when the choices are refused and 3 when the question
// about existing files is left unanswered.
struct SafetyCase {
    const char* name;
    // Runs before the first snapshot, so what it creates counts as already there and has to
    // survive unless a list below names it.
    std::function<void(World&)> prepare;
    Args args;  // after the run's choices: --output and the answers
    int status;
    // Each entry must also be announced on standard error. A path may stand in both lists:
    // roads.shp is deleted and then written anew.
    std::vector<std::string> deleted;  // entries gone afterwards (the output may bring some back)
    // For these only existence is checked, since their new content has nothing to be compared
    // with.
    std::vector<std::string> written;  // entries the run creates or replaces
    std::string err;                   // a text standard error holds
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the bytes of the struct.
void PrintTo(const SafetyCase& c, std::ostream* os) { *os << c.name; }

class DataSafety : public ::testing::TestWithParam<SafetyCase> {
protected:
    // Runs before the case's prepare, so every case can link to or clash with these files.
    void SetUp() override {
        world.write("data/wells.csv", "Name,FX,FY,TX,TY\nA,0,0,3,4\nB,1,1,7,9\n");
        // GDAL's CSV driver takes the column types from the .csvt, which makes the four coordinate
        // columns numbers rather than text.
        world.write("data/wells.csvt", "String,Real,Real,Real,Real\n");
        world.shapefile("data/st.shp");
    }

    // Writes map.json afresh from the layers collected so far, then starts the program in the
    // temporary folder, where the relative names in the document and in the arguments resolve.
    // Layers must therefore be added before this call.
    test::ProgramResult run(const Args& extra) {
        std::string layers = R"({"name": "st", "source": "data/st.shp"})";
        for (const auto& l : world.layers) layers += ", " + l;
        world.write("map.json", R"({"maps": [{"name": "Layers",
            "tables": [{"name": "wells", "source": "data/wells.csv"}],
            "layers": [)" + layers + "]}]}");
        Args args{"run", "--map",  "map.json", "--input", "wells", "--from-x",  "FX", "--from-y",
                  "FY",  "--to-x", "TX",       "--to-y",  "TY",    "--records", "all"};
        // The case's own options follow the fixed choices, which name neither an output nor an
        // answer.
        args.insert(args.end(), extra.begin(), extra.end());
        return test::runProgram(kProgram, args, dir.path());
    }

    // Must be declared before world: members are initialised in this order, and world binds a
    // reference to dir.
    test::TempDir dir;
    World world{dir};
};

// Compares the folder before and after the run, less the changes the case permits. A file in
// neither list that changes, vanishes or appears, a leftover temporary file included, breaks the
// final equality.
TEST_P(DataSafety, LeavesEveryOtherFileAsItWas) {
    const SafetyCase& c = GetParam();
    c.prepare(world);
    // Taken after prepare and before run, so it holds the case's files but not yet the map.json
    // that run writes.
    Snapshot expected = snapshot(dir.path());
    const test::ProgramResult r = run(c.args);
    const Snapshot after = snapshot(dir.path());

    EXPECT_EQ(r.status, c.status) << r.describe();
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.describe();
    for (const auto& gone : c.deleted) {
        // The temporary folder may itself be reached through a link, so its path is resolved, but
        // the entry's name is appended unresolved: for a link such as o.cpg the message has to
        // name the link, not its target. The newline pins the end of the name.
        EXPECT_NE(r.err.find("quorvane: deleted " + fs::canonical(dir.path()).string() + "/" +
                             gone + "\n"),
                  std::string::npos)
            << gone << "\n"
            << r.err;
        // Dropped from the expected state, so an entry still on disk fails the comparison unless
        // the run was also meant to write it.
        expected.erase(gone);
    }
    // Written entries leave both maps. In StaleProjectionDeletedOnYes o.prj goes through the first
    // list and the four o.* files through this one, which leaves the map's own data to be compared
    // byte for byte.
    for (const auto& made : c.written) {
        EXPECT_TRUE(after.count(made)) << made;
        expected.erase(made);
    }
    Snapshot unchanged = after;
    for (const auto& made : c.written) unchanged.erase(made);
    // run writes this file itself after the first snapshot, so it is no effect of the program.
    // Erasing an absent key does nothing.
    unchanged.erase("map.json");
    expected.erase("map.json");
    EXPECT_EQ(unchanged, expected);
}

const Args kYes = {"--delete-existing"};
// A given `more` replaces the Yes rather than adding to it. With {} the question stays unanswered,
// and the --save-map cases run without a Yes.
Args output(const std::string& name, Args more = kYes) {
    Args a{"--output", name};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}
// What a run to lines.shp leaves when the map has no coordinate system. A .prj beside them would
// be an unlisted entry and fail the comparison.
const std::vector<std::string> kLines = {"lines.shp", "lines.shx", "lines.dbf", "lines.cpg"};
const char* kInTheMap = "This file already exists in the current map";

INSTANTIATE_TEST_SUITE_P(
    Cases, DataSafety,
    ::testing::Values(
        SafetyCase{"RasterOfTheMapBesideAnOldShapefile",
                   [](World& w) {
                       // The raster shares its stem with the old shapefile. It is in neither list,
                       // so deleting everything named lines.* would fail the case.
                       w.raster("lines.tif");
                       w.layers.push_back(R"({"name": "DEM", "raster": "lines.tif"})");
                       w.write("lines.shp", "old");
                       w.write("lines.shx", "old");
                       w.write("lines.dbf", "old");
                   },
                   output("lines.shp"),
                   0,
                   {"lines.dbf", "lines.shp", "lines.shx"},
                   kLines,
                   ""},
        // A raster whose file cannot be read still has its files, side files included.
        SafetyCase{"SideFileOfARasterThatIsNotValid",
                   [](World& w) {
                       w.write("broken.tif", "not a raster");
                       // This name belongs to the raster as a side file and would also belong to
                       // the output as its projection file. That clash is enough for a refusal,
                       // although broken.shp does not exist.
                       w.write("broken.prj", "PROJCS[\"of the raster\"]");
                       w.layers.push_back(R"({"name": "Broken", "raster": "broken.tif"})");
                   },
                   output("broken.shp"),
                   2,
                   {},
                   {},
                   kInTheMap},
        SafetyCase{"TableThroughASymlinkedFolder",
                   [](World& w) { w.link("data", "alias"); },
                   output("alias/wells.csv"),
                   2,
                   {},
                   {},
                   "the output is a line shapefile, so its name ends in .shp, not .csv"},
        SafetyCase{"LayerThroughASymlinkedFolder",
                   [](World& w) { w.link("data", "alias"); },
                   output("alias/st.shp"),
                   2,
                   {},
                   {},
                   kInTheMap},
        SafetyCase{"LayerThroughDotDot",
                   [](World& w) { w.write("other/readme", "x"); },
                   output("other/../data/st.shp"),
                   2,
                   {},
                   {},
                   kInTheMap},
        SafetyCase{"HardLinkToALayersFile",
                   [](World& w) {
                       fs::create_directories(w.path("other"));
                       // Both names lead to one file, which neither the path's text nor resolving
                       // links can show; only the file's identity, its device and inode, does. No
                       // other/x.shp exists, so the clash is with a companion alone.
                       fs::create_hard_link(w.path("data/st.dbf"), w.path("other/x.dbf"));
                   },
                   output("other/x.shp"),
                   2,
                   {},
                   {},
                   kInTheMap},
        SafetyCase{"DottedNeighbourIsAnotherDataset",
                   [](World& w) {
                       w.shapefile("roads.shp");
                       // Its name also starts with "roads.", so matching by prefix would delete
                       // it. Only files whose stem is exactly roads may go.
                       w.shapefile("roads.2019.shp");
                   },
                   output("roads.shp"),
                   0,
                   {"roads.dbf", "roads.shp", "roads.shx"},
                   {"roads.shp", "roads.shx", "roads.dbf", "roads.cpg"},
                   ""},
        SafetyCase{"TrailingDotIsANameOfItsOwn",
                   [](World& w) { w.shapefile("keep2.shp"); },
                   output("keep2.shp."),
                   2,
                   {},
                   {},
                   "ends in .shp, not ."},
        SafetyCase{"ReadOnlyCompanionDeletesNothing",
                   [](World& w) {
                       w.write("o.shp", "old");
                       w.write("o.shx", "old");
                       w.write("o.dbf", "old");
                       // On POSIX systems, deleting needs write permission on the folder, not on
                       // the file, so the system itself would let o.dbf go. The refusal has to
                       // come before o.shp and o.shx are touched, and the owner can still read the
                       // file for the snapshot.
                       fs::permissions(w.path("o.dbf"), fs::perms::owner_read);
                   },
                   output("o.shp"),
                   1,
                   {},
                   {},
                   "o.dbf is read-only; nothing was deleted"},
        SafetyCase{"FolderNamedLikeACompanionDeletesNothing",
                   [](World& w) {
                       w.write("o.shp", "old");
                       // A folder cannot be deleted as a file. Finding that out only after o.shp
                       // was gone would leave half a deletion, so o.shp must still be there.
                       fs::create_directories(w.path("o.dbf"));
                   },
                   output("o.shp"),
                   1,
                   {},
                   {},
                   "o.dbf is a folder; nothing was deleted"},
        SafetyCase{"StaleProjectionIsAsked",
                   [](World& w) { w.write("o.prj", "PROJCS[\"stale\"]"); },
                   output("o.shp", {}),
                   3,
                   {},
                   {},
                   "already exists.  Delete it first?"},
        SafetyCase{"StaleProjectionDeletedOnYes",
                   [](World& w) { w.write("o.prj", "PROJCS[\"stale\"]"); },
                   output("o.shp"),
                   0,
                   {"o.prj"},
                   {"o.shp", "o.shx", "o.dbf", "o.cpg"},
                   ""},
        SafetyCase{"CodePageLinkIsDeletedNotWrittenThrough",
                   [](World& w) {
                       w.write("victim.txt", "precious");
                       // Opening o.cpg for writing would follow the link and overwrite victim.txt.
                       // That file is in neither list, so its content is compared.
                       w.link("victim.txt", "o.cpg");
                       // The target does not exist, so an existence test that follows links would
                       // miss this entry; it must still be found and deleted.
                       w.link("nowhere.txt", "o.prj");
                   },
                   output("o.shp"),
                   0,
                   {"o.cpg", "o.prj"},
                   {"o.shp", "o.shx", "o.dbf", "o.cpg"},
                   ""},
        SafetyCase{"SaveMapOverAnInput",
                   [](World&) {},
                   output("lines.shp", {"--save-map", "data/wells.csv"}),
                   2,
                   {},
                   {},
                   "--save-map data/wells.csv: is a file of the map's data"},
        SafetyCase{"SaveMapOverTheOutput",
                   [](World&) {},
                   output("lines.shp", {"--save-map", "lines.dbf"}),
                   2,
                   {},
                   {},
                   "is a file of the output shapefile"},
        // Saving replaces what is there; a FIFO or a device is no document to replace.
        SafetyCase{"SaveMapOntoAFifoIsRefusedBeforeTheRun",
                   [](World& w) { ASSERT_EQ(::mkfifo(w.path("saved.json").c_str(), 0600), 0); },
                   output("lines.shp", {"--save-map", "saved.json"}),
                   2,
                   {},
                   {},
                   "quorvane: --save-map saved.json: is a FIFO, which saving a map document "
                   "would replace; choose another file"},
        SafetyCase{"SaveMapOntoALinkToADeviceIsRefusedBeforeTheRun",
                   [](World& w) { w.link("/dev/null", "saved.json"); },
                   output("lines.shp", {"--save-map", "saved.json"}),
                   2,
                   {},
                   {},
                   "quorvane: --save-map saved.json: is a device, which saving a map document "
                   "would replace; choose another file"},
        SafetyCase{"SaveMapReplacesALinkNotItsTarget",
                   [](World& w) {
                       w.write("elsewhere.json", "keep me");
                       // saved.json counts as written, elsewhere.json does not: writing through
                       // the link would change the latter and fail the comparison.
                       w.link("elsewhere.json", "saved.json");
                   },
                   output("lines.shp", {"--save-map", "saved.json"}),
                   0,
                   {},
                   {"lines.shp", "lines.shx", "lines.dbf", "lines.cpg", "saved.json"},
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Shares the fixture of the parameterised cases but has no parameter, so GetParam must not be
// called here or in SetUp.
TEST_F(DataSafety, SavedDocumentIsARegularFileThatReadsBack) {
    world.link("elsewhere.json", "saved.json");
    world.write("elsewhere.json", "keep me");
    const auto r = run(output("lines.shp", {"--add-layer", "--save-map", "saved.json"}));
    ASSERT_EQ(r.status, 0) << r.describe();
    // symlink_status looks at the entry itself. Without it the check would follow a remaining link
    // and pass on its target.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("saved.json"))));
    EXPECT_EQ(readText(dir.file("elsewhere.json")), "keep me");
    EXPECT_NE(readText(dir.file("saved.json")).find("lines.shp"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("saved.json").c_str(), &st), 0);
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the expected mode is 0666 & ~022 = 0644; a temporary file made by mkstemp and renamed
    // into place would show 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "a document gets a new file's permissions";
    // Started in the same folder, since the saved document may name its sources relative to it.
    const auto again = test::runProgram(kProgram, {"inputs", "--map", "saved.json"}, dir.path());
    EXPECT_EQ(again.status, 0) << again.describe();
}

}  // namespace

// A transcript that cannot be written fails the run, whatever was written to disk.
TEST(StandardOutput, FullOrClosedFailsTheRun) {
    struct Case {
        const char* redirect;
        const char* err;
    };
    // Writes to /dev/full fail with "no space left", which buffered output may meet only when it
    // is flushed. The second redirect closes the descriptor before the program starts.
    for (const Case& c : {Case{">/dev/full", "cannot write to standard output: No space left"},
                          Case{">&-", "standard output is closed"}}) {
        SCOPED_TRACE(c.redirect);
        // The shell is there only to apply the redirect. With exec the program takes the shell's
        // place, so the status is the program's own.
        const auto r =
            test::runProgram("/bin/sh", {"-c", "exec " + kProgram + " --help " + c.redirect});
        EXPECT_EQ(r.status, 1) << r.describe();
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.describe();
    }
}
