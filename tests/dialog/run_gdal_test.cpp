/*
 * Plays scripted user sessions against the dialog and checks what they leave behind: the shapefile
 * on disk, the recorded events, the error reports and the map's layers. A test writes its input
 * into a temporary folder, registers it with the map builder and joins steps into one list, and
 * the fixture then plays that list in a single call. After that, the test reads the result back
 * from disk and compares it with values worked out from the input. Inputs have to be registered
 * before the session is played, and the returned session stays owned by the fixture. Failure
 * reports carry source line numbers, which are looked up in the sources at test time, so the
 * searched texts must stay unique there.
 */
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/frm_quorvane.h"
#include "errors/error_handling.h"
#include "forms/runtime.h"
#include "forms/scripted/scripted_runtime.h"
#include "host/gdal/map_builder.h"
#include "host/host_error.h"
#include "host/map.h"
#include "host/notices.h"
#include "host/table.h"
#include "support/gdal_fixture.h"
#include "support/run_in_force.h"
#include "support/shapefile_reader.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using forms::scripted::Event;
using forms::scripted::Outcome;
using forms::scripted::ScriptedRuntime;
using forms::scripted::Step;

constexpr const char* kAddLayerPrompt = "Add new shapefile to the map as a layer?";
constexpr int kAddLayerStyle = forms::kYesNo | forms::kQuestionIcon;   // 36
constexpr int kOverwriteStyle = forms::kYesNo | forms::kCriticalIcon;  // 20

// The six choices From X, From Y, From Z, To X, To Y, To Z, as the field lists show them.
using Choices = std::array<std::string, 6>;

// The steps from the dialog's load to an enabled "Process": input, record option, the six
// fields, the output path.
std::vector<Step> pickAll(const std::string& entry, const Choices& fields, bool selectedOnly,
                          const std::string& output) {
    // The order follows the dialog: the input comes before the fields, since the field lists
    // depend on the chosen input. Entries read "name : Table" or "name : Shapefile", as the list
    // shows them.
    std::vector<Step> steps{Step::pickText("cmbLayers", entry),
                            Step::click(selectedOnly ? "optSelected" : "optAllRecs")};
    // Index i addresses one member of the cmbField control group, and fields[i] has to follow the
    // same order: 0 to 2 are From X, Y, Z and 3 to 5 are To X, Y, Z. "[None]" at 2 and 5 leaves Z
    // out of use.
    for (std::int16_t i = 0; i < 6; ++i) {
        steps.push_back(Step::pickText({"cmbField", i}, fields[static_cast<std::size_t>(i)]));
    }
    // The click on the text box asks for the output path and the next step supplies it, so these
    // two stay together and in this order.
    steps.push_back(Step::click("txtLine"));
    steps.push_back(Step::choose(output));
    return steps;
}

// Takes the left list by value and appends to that copy, so shared lists such as kNoLayer stay
// unchanged and several lists can be chained from left to right. A bare braced list cannot be an
// operand of +, which is why callers spell out std::vector<Step>{...}.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One event in a form of our own, so that the expectations do not hang on the transcript's
// printing.
std::string render(const Event& e) {
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // out a new event kind; at run time such an event would come out as "?".
    switch (e.kind) {
        case Event::Kind::Pointer:
            return "pointer " + std::to_string(e.value);
        case Event::Kind::Beep:
            return "beep";
        case Event::Kind::MsgBox:
            // Holds title, text, style and answer in one string, so a single comparison covers the
            // whole box. The completion box, for example, becomes "box Quorvane | Completed! | 0
            // -> 1".
            return "box " + e.title + " | " + e.text + " | " + std::to_string(e.style) +
                   (e.answered ? " -> " + std::to_string(e.value) : " unanswered");
        case Event::Kind::Report:
            return "report";
        case Event::Kind::End:
            return "end " + e.text;
        case Event::Kind::Step:
            return "step " + e.text;
        case Event::Kind::Chooser:
            return "chooser " + e.title;
        case Event::Kind::Show:
            return "show " + e.form;
    }
    return "?";
}

// What happened after the n-th click on "Process" (from 1), up to the next user step.
std::vector<std::string> afterProcess(const ScriptedRuntime& rt, int n = 1) {
    const auto& t = rt.transcript();
    auto it = t.begin();
    for (int seen = 0; it != t.end(); ++it) {
        // The counter is raised only when both earlier conditions hold, because && stops at the
        // first false one. With n = 2 the first click makes seen 1 and the search goes on; the
        // second makes it 2 and the iterator stays on that click.
        if (it->kind == Event::Kind::Step && it->text == "click cmdProcess" && ++seen == n) break;
    }
    std::vector<std::string> events;
    // Fewer than n clicks give an empty list, so a comparison with expected events fails plainly
    // instead of reading past the transcript.
    if (it == t.end()) return events;
    // Starts behind the click itself. Answers to message boxes are part of the box event and do
    // not count as user steps here; the expectations rely on that, as they run past an answered
    // box to "end unloaded".
    for (++it; it != t.end() && it->kind != Event::Kind::Step; ++it) events.push_back(render(*it));
    return events;
}

// The text behind the last CR LF is kept even when it is empty: "a\r\nb\r\n" gives "a", "b" and
// "", and an empty text gives one empty line. Line counts in the report checks include these
// trailing empties. A lone \n does not split.
std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
        lines.push_back(text.substr(start, at - start));
    }
    lines.push_back(text.substr(start));
    return lines;
}

// The line of a source file (relative to the repository) that holds `text`, as the error chain
// numbers it; fails the test unless exactly one line does.
int lineOf(const std::string& file, const std::string& text) {
    std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/" + file);
    std::string line;
    int found = 0;
    // Lines count from 1, so 0 can stand for "not found". A file that cannot be opened yields no
    // lines and ends in the same failure. If the text occurs twice, the later line is returned,
    // but the test has already been marked as failed.
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.find(text) == std::string::npos) continue;
        EXPECT_EQ(found, 0) << text << " occurs twice in " << file;
        found = n;
    }
    EXPECT_NE(found, 0) << text << " not found in " << file;
    return found;
}

// Builds one call stack entry of an error report. Nothing is put between name and file, so callers
// pass the name with its trailing blank. Looking up the line number here lets the sources grow or
// shrink without edits to the expectations, as long as the searched text still occurs exactly
// once.
std::string location(const std::string& name, const std::string& file, const std::string& text) {
    return "\t" + name + file + " Line : " + std::to_string(lineOf(file, text));
}

// A CSV table with the .csvt that fixes its column types.
void writeCsv(const std::string& path, const std::string& types, const std::string& contents) {
    // The types file shares the base name: ten.csv goes with ten.csvt, which is where GDAL's CSV
    // driver looks for it. The types are listed in column order and need one entry for each column
    // of the header.
    test::writeFile(path, contents);
    test::writeFile(fs::path(path).replace_extension(".csvt").string(), types);
}

// Features are compared by this text, so blanks and commas must match what the reader returns: a
// blank between x and y, and a bare comma between the points. It has no Z, and the tests expect
// the same flat line when Z is in use, with the heights in fields only.
std::string lineWkt(double x0, double y0, double x1, double y1) {
    return "LINESTRING (" + test::fmt(x0) + " " + test::fmt(y0) + "," + test::fmt(x1) + " " +
           test::fmt(y1) + ")";
}

// Keeps the layer's order, so comparing the result checks the order of the fields as well as their
// presence.
std::vector<std::string> fieldNames(const test::LayerInfo& layer) {
    std::vector<std::string> names;
    for (const auto& f : layer.fields) names.push_back(f.name);
    return names;
}

void expectField(const test::LayerInfo& layer, const std::string& name, const std::string& type,
                 int width, int precision) {
    // The helper is called in loops and from several tests; the trace adds the field name to a
    // failure that would otherwise show only a type or a number.
    SCOPED_TRACE(name);
    const test::FieldInfo& f = layer.field(name);
    EXPECT_EQ(f.type, type);
    EXPECT_EQ(f.width, width);
    EXPECT_EQ(f.precision, precision);
}

// Dist_2D and the coordinate fields of the result, and the Z ones when Z is in use.
void expectResultFields(const test::LayerInfo& layer, bool z) {
    // The two-dimensional distance has nine decimals and the other result fields have six. That is
    // why the tests compare Dist_2D within 1e-9 but Dist_3D only within 1e-6: a value such as
    // 12.6020831 is rounded on its way into the file.
    expectField(layer, "Dist_2D", "Real", 25, 9);
    std::vector<std::string> sixes{"From_X", "From_Y", "To_X", "To_Y"};
    if (z) sixes.insert(sixes.end(), {"Dist_3D", "From_Z", "To_Z"});
    for (const auto& name : sixes) expectField(layer, name, "Real", 25, 6);
}

// Directory iteration has no defined order; sorting makes two listings of the same folder
// comparable as plain vectors.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Binary mode prevents any newline translation, so the comparison is byte for byte. A file that
// cannot be opened reads as an empty string, which differs from the non-empty text it is compared
// with.
std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Base of the test classes here. GoogleTest builds a new object for each test, so folder, document
// and dialog are not carried from one test to the next.
class RunTest : public ::testing::Test {
protected:
    // Shows the dialog over the builder's document and plays the steps.
    // `boxes` answers the message boxes that no step answers.
    ScriptedRuntime& play(std::vector<Step> steps, ScriptedRuntime::BoxAnswerer boxes = {}) {
        // The application and the scripted interface go into the run's context before Show,
        // because the dialog finds its document and its user there. The tests read outcome and
        // transcript straight after this call, so the session has to be over when Show returns.
        // The returned reference points into rt and is valid until the next play or the end of the
        // fixture.
        run.context().application = builder.application();
        rt = std::make_shared<ScriptedRuntime>(std::move(steps));
        // Without an answerer no fallback is installed, so a message box that a test did not plan
        // for is not quietly answered on its behalf.
        if (boxes) rt->setFallbackAnswers(std::move(boxes), {});
        run.context().userInterface = rt;
        dlg.Show();
        return *rt;
    }

    // The test's own: the viewer of an earlier test would record into that test's transcript.
    test::RunInForce run;

    // Members are destroyed in reverse order of declaration: session, dialog and builder go first,
    // then the folder, and the run last. Keep this order, so that the dialog and the document are
    // gone before the folder that holds their files, and the run outlives everything that works
    // under it.
    test::TempDir dir;
    host::gdal::MapBuilder builder;
    frmQuorvane dlg;
    std::shared_ptr<ScriptedRuntime> rt;
};

// The usual ending of a successful session: start the run, then decline the new layer. The dialog
// unloads after that, which is why tests using it expect the outcome Unloaded.
const std::vector<Step> kNoLayer{Step::click("cmdProcess"),
                                 Step::answer(forms::kAnswerNo, "Add Layer?")};

// One input row with the values expected from it. The from end is integer and the to end real,
// matching the column types that writeWells declares.
struct Well {
    std::string name;
    int sx, sy, sz;
    double ex, ey, ez;
    std::optional<double> depth;
};
// Row a has differences 3, 4 and 12, so Dist_2D is 5 and Dist_3D is 13. Row c has 6.5, -8 and
// -7.25, about 10.308 and 12.602. The fractions are exact in binary and fit the declared decimals,
// so coordinates can be compared with EXPECT_EQ after the trip through the file.
const std::vector<Well> kWells = {
    {"a", 0, 0, 0, 3, 4, 12, 1.5},
    {"b", 12, 7, 5, 12, 7, 5, std::nullopt},  // zero length; a null attribute is copied as null
    {"c", -2, 5, 1, 4.5, -3, -6.25, 2.25},
};

void writeWells(const std::string& path) {
    // "shape" is an attribute: the output's Shape is its geometry, so it is not copied.
    std::string csv = "NAME,SX,SY,SZ,EX,EY,EZ,DEPTH,shape\n";
    for (const Well& w : kWells) {
        std::ostringstream row;
        row << w.name << ',' << w.sx << ',' << w.sy << ',' << w.sz << ',' << w.ex << ',' << w.ey
            << ',' << w.ez << ',';
        // An absent depth leaves nothing between its commas: row b reads "b,12,7,5,12,7,5,,1", and
        // the reader takes the empty numeric cell as null, not as 0.
        if (w.depth) row << *w.depth;
        csv += row.str() + ",1\n";
    }
    // Nine types for nine columns, in header order. The widths and decimals given here are the
    // ones the test later expects on the copied fields, such as 12 and 3 for EX.
    writeCsv(path,
             "String(12),Integer(6),Integer(6),Integer(6),Real(12.3),Real(12.3),Real(12.3),"
             "Real(8.2),Real",
             csv);
}

// The parameter tells whether the two Z choices name fields or stay at "[None]".
class RunTableTest : public RunTest, public ::testing::WithParamInterface<bool> {};

// Integer fields as the from end, real ones as the to end: the coordinate fields take the values
// as read, and the copied fields keep their definitions.
TEST_P(RunTableTest, WritesOneLinePerRowWithItsSchema) {
    const bool z = GetParam();
    writeWells(dir.file("wells.csv"));
    builder.addTable(dir.file("wells.csv"));
    const std::string out = dir.file("wells_lines.shp");

    const auto& session = play(
        pickAll("wells : Table", {"SX", "SY", z ? "SZ" : "[None]", "EX", "EY", z ? "EZ" : "[None]"},
                false, out) +
        kNoLayer);
    // Stops here if the session did not finish, since the file read next may then be missing or
    // partial; the outcome's own description explains the failure.
    ASSERT_EQ(session.outcome().kind, Outcome::Kind::Unloaded) << session.outcome().describe();

    const auto shp = test::readShapefile(out);
    // Copied fields come first in input order, followed by the computed ones. Using Z adds three
    // fields and also shifts positions: Dist_3D goes right behind Dist_2D, and each Z follows its
    // own X and Y.
    std::vector<std::string> names{"NAME", "SX", "SY", "SZ", "EX", "EY", "EZ", "DEPTH", "Dist_2D"};
    if (z) {
        names.insert(names.end(),
                     {"Dist_3D", "From_X", "From_Y", "From_Z", "To_X", "To_Y", "To_Z"});
    } else {
        names.insert(names.end(), {"From_X", "From_Y", "To_X", "To_Y"});
    }
    EXPECT_EQ(fieldNames(shp), names);
    expectField(shp, "NAME", "String", 12, 0);
    expectField(shp, "SX", "Integer", 6, 0);
    expectField(shp, "EX", "Real", 12, 3);
    expectField(shp, "DEPTH", "Real", 8, 2);
    expectResultFields(shp, z);
    EXPECT_EQ(shp.geometryType, "Line String");
    // The CSV table carries no spatial reference, so no .prj may appear beside the result.
    EXPECT_FALSE(shp.hasPrj);
    EXPECT_TRUE(shp.srsWkt.empty());

    ASSERT_EQ(shp.features.size(), kWells.size());
    for (std::size_t i = 0; i < kWells.size(); ++i) {
        const Well& w = kWells[i];
        const auto& f = shp.features[i];
        SCOPED_TRACE(w.name);
        EXPECT_EQ(f.wkt, lineWkt(w.sx, w.sy, w.ex, w.ey));
        EXPECT_EQ(f.text("NAME"), w.name);
        EXPECT_EQ(f.number("SX"), w.sx);
        EXPECT_EQ(f.number("EZ"), w.ez);
        // Compares presence before value: for row b the copied DEPTH must be unset, which a check
        // of the number alone could confuse with 0.
        EXPECT_EQ(f.isSet("DEPTH"), w.depth.has_value());
        if (w.depth) {
            EXPECT_EQ(f.number("DEPTH"), *w.depth);
        }
        EXPECT_EQ(f.number("From_X"), w.sx);
        EXPECT_EQ(f.number("From_Y"), w.sy);
        EXPECT_EQ(f.number("To_X"), w.ex);
        EXPECT_EQ(f.number("To_Y"), w.ey);
        const double dx = w.ex - w.sx, dy = w.ey - w.sy, dz = w.ez - w.sz;
        EXPECT_NEAR(f.number("Dist_2D"), std::hypot(dx, dy), 1e-9);
        if (z) {
            EXPECT_NEAR(f.number("Dist_3D"), std::sqrt(dx * dx + dy * dy + dz * dz), 1e-6);
            EXPECT_EQ(f.number("From_Z"), w.sz);
            EXPECT_EQ(f.number("To_Z"), w.ez);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Z, RunTableTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithZ" : "WithoutZ"; });

// The spatial reference of a shapefile, as plain GDAL reads it from its .prj.
bool sameSpatialReference(const std::string& wktA, const std::string& wktB) {
    // Compares the parsed systems, because two WKT texts can describe the same system in different
    // wording. A text that GDAL cannot parse makes the answer false, so two unreadable texts do
    // not pass as equal.
    OGRSpatialReference a, b;
    if (a.importFromWkt(wktA.c_str()) != OGRERR_NONE) return false;
    if (b.importFromWkt(wktB.c_str()) != OGRERR_NONE) return false;
    return a.IsSame(&b);
}

// The six choices decide more than the fields: entry 2 tells whether Z is in use, and entry 5
// whether the to height comes from the point or from TZ. layerHasZ concerns the input geometry
// alone and is independent of both.
struct PointCase {
    const char* name;
    bool layerHasZ;
    Choices choices;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in messages instead
// of a dump of the object's bytes. It has to stay in the namespace of the type.
void PrintTo(const PointCase& c, std::ostream* os) { *os << c.name; }

class RunPointTest : public RunTest, public ::testing::WithParamInterface<PointCase> {};

// Points at (10, 20[, 2]) and (-1, 5[, 2]); the to end comes from TX, TY, TZ.
TEST_P(RunPointTest, TakesTheFromEndFromThePoint) {
    const PointCase& c = GetParam();
    test::VectorFixture fx;
    fx.layer = "wells";
    fx.geometry = c.layerHasZ ? wkbPoint25D : wkbPoint;
    fx.epsg = 25832;
    fx.fields = {{"NAME", OFTString, OFSTNone, 10},
                 {"TX", OFTReal, OFSTNone, 12, 3},
                 {"TY", OFTReal, OFSTNone, 12, 3},
                 {"TZ", OFTReal, OFSTNone, 12, 3},
                 {"SHAPE", OFTReal}};  // by name, the geometry wins: never copied
    const std::string z = c.layerHasZ ? " 2" : "";
    // Values follow the order of fx.fields, so the last one fills SHAPE. Point p runs from (10,
    // 20) to (13, 24), a distance of 5; point q has equal ends and gives a line of length 0.
    fx.rows = {{{"p", "13", "24", "14", "1"},
                "POINT" + std::string(c.layerHasZ ? " Z" : "") + " (10 20" + z + ")"},
               {{"q", "-1", "5", "-1.5", "1"},
                "POINT" + std::string(c.layerHasZ ? " Z" : "") + " (-1 5" + z + ")"}};
    test::writeFixture("ESRI Shapefile", dir.file("wells.shp"), fx);
    builder.addLayer(dir.file("wells.shp"));
    const std::string out = dir.file("lines.shp");

    const auto& session = play(pickAll("wells : Shapefile", c.choices, false, out) + kNoLayer);
    ASSERT_EQ(session.outcome().kind, Outcome::Kind::Unloaded) << session.outcome().describe();

    // From Z decides for the whole test whether the Z fields are expected. The cases set From Z
    // and To Z both or neither, so looking at one is enough.
    const bool useZ = c.choices[2] != "[None]";
    const auto shp = test::readShapefile(out);
    std::vector<std::string> names{"NAME", "TX", "TY", "TZ", "Dist_2D"};
    if (useZ) {
        names.insert(names.end(),
                     {"Dist_3D", "From_X", "From_Y", "From_Z", "To_X", "To_Y", "To_Z"});
    } else {
        names.insert(names.end(), {"From_X", "From_Y", "To_X", "To_Y"});
    }
    EXPECT_EQ(fieldNames(shp), names);
    expectResultFields(shp, useZ);
    EXPECT_EQ(shp.geometryType, "Line String");
    EXPECT_TRUE(shp.hasPrj);
    // The output must carry the system of the input layer, so the reference value is read from the
    // input's own files and not written out here.
    EXPECT_TRUE(sameSpatialReference(shp.srsWkt, test::readShapefile(dir.file("wells.shp")).srsWkt))
        << shp.srsWkt;

    struct Expected {
        double x0, y0, z0, x1, y1, z1;
    };
    // A point without Z counts as Z 0; a "[Shape]" To Z takes the point's Z as well.
    const double pz = c.layerHasZ ? 2 : 0;
    const bool toZFromShape = c.choices[5] == "[Shape]";
    // For PointZToField the first record rises from 2 to 14 over a distance of 5, so Dist_3D is
    // 13; the second has no horizontal distance and falls from 2 to -1.5, giving 3.5. In the
    // planar case the heights in this table are not looked at.
    const std::vector<Expected> expected = {{10, 20, pz, 13, 24, toZFromShape ? pz : 14},
                                            {-1, 5, pz, -1, 5, toZFromShape ? pz : -1.5}};
    ASSERT_EQ(shp.features.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        const auto& f = shp.features[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(f.wkt, lineWkt(e.x0, e.y0, e.x1, e.y1));
        EXPECT_EQ(f.text("NAME"), i == 0 ? "p" : "q");
        EXPECT_EQ(f.number("From_X"), e.x0);
        EXPECT_EQ(f.number("From_Y"), e.y0);
        EXPECT_EQ(f.number("To_X"), e.x1);
        EXPECT_EQ(f.number("To_Y"), e.y1);
        const double d2 = std::hypot(e.x1 - e.x0, e.y1 - e.y0);
        EXPECT_NEAR(f.number("Dist_2D"), d2, 1e-9);
        if (useZ) {
            EXPECT_EQ(f.number("From_Z"), e.z0);
            EXPECT_EQ(f.number("To_Z"), e.z1);
            EXPECT_NEAR(f.number("Dist_3D"), std::hypot(d2, e.z1 - e.z0), 1e-6);
        }
    }
}

// The generator at the end turns the case name into part of the test name, so names must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunPointTest,
    ::testing::Values(
        PointCase{"Planar", false, {"[Shape]", "[Shape]", "[None]", "TX", "TY", "[None]"}},
        // Points without Z report it as a quiet NaN: both ends read 0, so Dist_3D = Dist_2D.
        PointCase{"EmptyZ", false, {"[Shape]", "[Shape]", "[Shape]", "TX", "TY", "[Shape]"}},
        PointCase{"PointZToField", true, {"[Shape]", "[Shape]", "[Shape]", "TX", "TY", "TZ"}}),
    [](const auto& info) { return std::string(info.param.name); });

enum class Input { Table, Layer };
// The selection holds object ids, and an empty one means that nothing is selected. The definition
// query is applied to layers only; table cases leave it empty. The last member lists the IDs
// expected in the output.
struct RecordsCase {
    const char* name;
    Input input;
    std::vector<std::int64_t> selection;
    std::string definitionQuery;
    bool selectedOnly;
    std::set<int> ids;
};
void PrintTo(const RecordsCase& c, std::ostream* os) { *os << c.name; }

class RunRecordsTest : public RunTest, public ::testing::WithParamInterface<RecordsCase> {};

// Ten records with ID i (object id i as well) and a line of length i from (i, 0) to (i, i).
TEST_P(RunRecordsTest, TakesTheChosenRecords) {
    const RecordsCase& c = GetParam();
    std::string entry;
    Choices choices;
    if (c.input == Input::Table) {
        std::string csv = "ID,SX,SY,EX,EY\n";
        // Record 3 becomes "3,3,0,3,3": ID 3 and a line from (3, 0) to (3, 3). Both length and
        // position depend on the ID, so a record that took another's geometry is noticed.
        for (int i = 1; i <= 10; ++i) {
            csv += std::to_string(i) + "," + std::to_string(i) + ",0," + std::to_string(i) + "," +
                   std::to_string(i) + "\n";
        }
        writeCsv(dir.file("ten.csv"), "Integer,Real,Real,Real,Real", csv);
        auto table = builder.addTable(dir.file("ten.csv"));
        if (!c.selection.empty()) builder.select(table, c.selection);
        entry = "ten : Table";
        choices = {"SX", "SY", "[None]", "EX", "EY", "[None]"};
    } else {
        test::VectorFixture fx;
        fx.layer = "ten";
        fx.geometry = wkbPoint;
        fx.epsg = 4326;
        fx.fields = {{"ID", OFTInteger}, {"EX", OFTReal}, {"EY", OFTReal}};
        // The layer variant keeps the from end in the geometry: record 3 is the point (3, 0) with
        // EX and EY both 3, the same line as in the table. The ids are handed out in insertion
        // order from 1, so they equal the ID field.
        for (int i = 1; i <= 10; ++i) {
            const std::string n = std::to_string(i);
            fx.rows.push_back({{n, n, n}, "POINT (" + n + " 0)"});
        }
        test::writeFixture("GPKG", dir.file("ten.gpkg"), fx);
        auto layer = builder.addLayer(dir.file("ten.gpkg"));
        if (!c.selection.empty()) builder.select(layer, c.selection);
        if (!c.definitionQuery.empty()) builder.setDefinitionQuery(layer, c.definitionQuery);
        // The dialog's list says "Shapefile" for this layer too, although its data is in a
        // GeoPackage.
        entry = "ten : Shapefile";
        choices = {"[Shape]", "[Shape]", "[None]", "EX", "EY", "[None]"};
    }
    const std::string out = dir.file("lines.shp");

    const auto& session = play(pickAll(entry, choices, c.selectedOnly, out) + kNoLayer);
    ASSERT_EQ(session.outcome().kind, Outcome::Kind::Unloaded) << session.outcome().describe();

    const auto shp = test::readShapefile(out);
    std::set<int> ids;
    for (const auto& f : shp.features) {
        const int id = static_cast<int>(f.number("ID"));
        ids.insert(id);
        EXPECT_EQ(f.wkt, lineWkt(id, 0, id, id));
        EXPECT_NEAR(f.number("Dist_2D"), id, 1e-9);
    }
    // The set drops repeated IDs, so the number of features is checked as well; together the two
    // checks show that each chosen record was written exactly once. The order of the records is
    // not checked.
    EXPECT_EQ(shp.features.size(), c.ids.size());
    EXPECT_EQ(ids, c.ids);
}

const std::set<int> kAllTen{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// The same selection is run with both record options: it counts only under "selected". The
// definition query works without a selection: "ID > 7" leaves 8, 9 and 10 even when all records
// are asked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunRecordsTest,
    ::testing::Values(
        RecordsCase{"TableSelected", Input::Table, {2, 5, 7}, "", true, {2, 5, 7}},
        RecordsCase{"TableAllDespiteSelection", Input::Table, {2, 5, 7}, "", false, kAllTen},
        RecordsCase{"LayerSelected", Input::Layer, {3, 4, 9}, "", true, {3, 4, 9}},
        RecordsCase{"LayerAllDespiteSelection", Input::Layer, {3, 4, 9}, "", false, kAllTen},
        RecordsCase{"LayerDefinitionQuery", Input::Layer, {}, "ID > 7", false, {8, 9, 10}}),
    [](const auto& info) { return std::string(info.param.name); });

// A layer without features still gets its shapefile, then the beep and the question.
TEST_F(RunTest, InputWithoutRecordsGivesAnEmptyShapefile) {
    test::VectorFixture fx;
    fx.layer = "empty";
    fx.geometry = wkbPoint;
    fx.fields = {{"TX", OFTReal, OFSTNone, 10, 2}, {"TY", OFTReal, OFSTNone, 10, 2}};
    test::writeFixture("ESRI Shapefile", dir.file("empty.shp"), fx);
    builder.addLayer(dir.file("empty.shp"));
    const std::string out = dir.file("lines.shp");

    const auto& session =
        play(pickAll("empty : Shapefile", {"[Shape]", "[Shape]", "[None]", "TX", "TY", "[None]"},
                     false, out) +
             kNoLayer);

    // The whole sequence matters: the pointer returns to 0 before the beep and the question, so
    // the user does not answer a box under the busy pointer.
    EXPECT_EQ(afterProcess(session),
              (std::vector<std::string>{"pointer 11", "pointer 0", "beep",
                                        "box Add Layer? | " + std::string(kAddLayerPrompt) + " | " +
                                            std::to_string(kAddLayerStyle) + " -> 7",
                                        "end unloaded"}));
    const auto shp = test::readShapefile(out);
    EXPECT_EQ(fieldNames(shp), (std::vector<std::string>{"TX", "TY", "Dist_2D", "From_X", "From_Y",
                                                         "To_X", "To_Y"}));
    EXPECT_TRUE(shp.features.empty());
}

// The output has an identifier of its own; one of the input under another name is data.
TEST_F(RunTest, CopiesAnIdentifierOfAnotherNameAsAnInteger) {
    test::VectorFixture fx;
    fx.layer = "pts";
    fx.geometry = wkbPoint;
    // Names the GeoPackage's identifier column "pid" instead of the driver's default. The rows
    // give no value for it, so the driver numbers them 1 and 2, and these numbers are expected in
    // the copied field.
    fx.layerOptions = {"FID=pid"};
    fx.fields = {{"TX", OFTReal}, {"TY", OFTReal}};
    fx.rows = {{{"3", "4"}, "POINT (0 0)"}, {{"6", "8"}, "POINT (0 0)"}};
    test::writeFixture("GPKG", dir.file("pts.gpkg"), fx);
    builder.addLayer(dir.file("pts.gpkg"));
    const std::string out = dir.file("lines.shp");

    const auto& session =
        play(pickAll("pts : Shapefile", {"[Shape]", "[Shape]", "[None]", "TX", "TY", "[None]"},
                     false, out) +
             kNoLayer);
    ASSERT_EQ(session.outcome().kind, Outcome::Kind::Unloaded) << session.outcome().describe();

    const auto shp = test::readShapefile(out);
    EXPECT_EQ(fieldNames(shp), (std::vector<std::string>{"pid", "TX", "TY", "Dist_2D", "From_X",
                                                         "From_Y", "To_X", "To_Y"}));
    EXPECT_EQ(shp.field("pid").type, "Integer");
    ASSERT_EQ(shp.features.size(), 2u);
    EXPECT_EQ(shp.features[0].number("pid"), 1);
    EXPECT_EQ(shp.features[1].number("pid"), 2);
    // The second row goes from (0, 0) to (6, 8), which is 10.
    EXPECT_NEAR(shp.features[1].number("Dist_2D"), 10, 1e-9);
}

// A dBASE table whose names differ from reserved ones in letter case only: "Fid" and "oid" are
// never copied, "dist_2d" and "From_Z" are result names.
class RunResultNamesTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        test::VectorFixture fx;
        fx.layer = "rsv";
        fx.fields = {{"Fid", OFTInteger},  {"oid", OFTInteger},
                     {"SX", OFTReal},      {"SY", OFTReal},
                     {"dist_2d", OFTReal}, {"EX", OFTReal},
                     {"EY", OFTReal},      {"From_Z", OFTReal, OFSTNone, 10, 2}};
        // The old dist_2d holds 999 in both rows, far from the true distances 5, from (1, 1) to
        // (4, 5), and 2, from (0, 0) to (0, 2). A copied old value would show at once.
        fx.rows = {{{"7", "8", "1", "1", "999", "4", "5", "3.5"}},
                   {{"9", "9", "0", "0", "999", "0", "2", "4.5"}}};
        test::writeFixture("ESRI Shapefile", dir.file("rsv.dbf"), fx);
        builder.addTable(dir.file("rsv.dbf"));
    }

    // Ends with the click and leaves the boxes open, because each test answers "Overwrite Values?"
    // differently.
    std::vector<Step> process(const std::string& out) const {
        return pickAll("rsv : Table", {"SX", "SY", "[None]", "EX", "EY", "[None]"}, false, out) +
               std::vector<Step>{Step::click("cmdProcess")};
    }

    // Lists the names in input order and in the input's own spelling. From_Z is named too,
    // although Z is not in use in these sessions and no From_Z would be computed.
    static std::string prompt() {
        return "The following fields are found in your input file: dist_2d, From_Z\r\n"
               "Press YES to overwrite values for dist_2d, From_Z in the output file\r\n"
               "or NO to exit function";
    }
};

TEST_F(RunResultNamesTest, YesReplacesThemByTheResultFields) {
    const std::string out = dir.file("lines.shp");
    std::vector<std::string> notices;
    run.context().noticeListener = [&](const std::string& text) { notices.push_back(text); };
    const auto& session =
        play(process(out) + std::vector<Step>{Step::answer(forms::kAnswerYes, "Overwrite Values?"),
                                              Step::answer(forms::kAnswerNo, "Add Layer?")});
    // The listener refers to the local vector, while the run belongs to the fixture and outlives
    // this function. Clearing it keeps a later notice from reaching a destroyed vector.
    run.context().noticeListener = nullptr;

    ASSERT_EQ(session.outcome().kind, Outcome::Kind::Unloaded) << session.outcome().describe();
    // Index 1 is the box, behind the change of pointer. at() throws if the event is missing, which
    // fails the test instead of reading out of bounds.
    EXPECT_EQ(afterProcess(session).at(1), "box Overwrite Values? | " + prompt() + " | " +
                                               std::to_string(kOverwriteStyle) + " -> 6");
    const auto shp = test::readShapefile(out);
    // With Z not in use no From_Z is made: the copied one stays with its own definition and its
    // values. Every field left out is named with the reason.
    EXPECT_EQ(notices,
              (std::vector<std::string>{
                  "input field \"Fid\" is not copied: the name is reserved for object ids",
                  "input field \"oid\" is not copied: the name is reserved for object ids",
                  "input field \"dist_2d\" is not copied: the computed Dist_2D takes its place"}));
    EXPECT_EQ(fieldNames(shp),
              (std::vector<std::string>{"SX", "SY", "EX", "EY", "From_Z", "Dist_2D", "From_X",
                                        "From_Y", "To_X", "To_Y"}));
    expectField(shp, "From_Z", "Real", 10, 2);
    expectResultFields(shp, false);
    ASSERT_EQ(shp.features.size(), 2u);
    EXPECT_NEAR(shp.features[0].number("Dist_2D"), 5, 1e-9);
    EXPECT_NEAR(shp.features[1].number("Dist_2D"), 2, 1e-9);
    EXPECT_EQ(shp.features[0].number("From_Z"), 3.5);
    EXPECT_EQ(shp.features[1].number("From_Z"), 4.5);
}

TEST_F(RunResultNamesTest, NoEndsTheRunWithoutAFile) {
    // Taken after SetUp has written the table, so an equal listing later means that the declined
    // run left no new file, not even an empty one.
    const auto before = filesIn(dir.path());
    const auto& session =
        play(process(dir.file("lines.shp")) +
             std::vector<Step>{Step::answer(forms::kAnswerNo, "Overwrite Values?")});

    EXPECT_EQ(afterProcess(session),
              (std::vector<std::string>{"pointer 11",
                                        "box Overwrite Values? | " + prompt() + " | " +
                                            std::to_string(kOverwriteStyle) + " -> 7",
                                        "pointer 0", "end unloaded"}));
    // A declined run ends without the beep that follows a finished one, and without a layer or
    // name map that could affect later work.
    for (const Event& e : session.transcript()) EXPECT_NE(e.kind, Event::Kind::Beep);
    EXPECT_EQ(filesIn(dir.path()), before);
    auto map = builder.application()->Document().As<host::IMxDocument>()->FocusMap();
    EXPECT_EQ(map->LayerCount(), 0);
    EXPECT_TRUE(dlg.colFieldMap.empty());
}

// A name that fits is kept, even when it stands later in the table than a long name that would be
// cut to it: STATION_IDX gives way to STATION_ID. Otherwise the cut goes one character further
// until the name is free: MEASUREMENT_B tries MEASUREMEN, finds it used and becomes MEASUREME. The
// limit counts bytes, not letters, and never leaves half of a UTF-8 character.
TEST_F(RunTest, CutsLongNamesToUniqueOnesOfAtMostTenBytes) {
    // Each copied column holds its own number, so a column that took another's values shows.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"ABCDEFGHIJ", "ABCDEFGHIJ"},        // ten: unchanged
        {"LONGNAME_01", "LONGNAME_0"},       // eleven: its first ten
        {"MEASUREMENT_A", "MEASUREMEN"},     //
        {"MEASUREMENT_B", "MEASUREME"},      // the first ten went to the field before
        {"STATION_IDX", "STATION_I"},        // the first ten are an input field's name
        {"STATION_ID", "STATION_ID"},        //
        {"Ortsnamen\xc3\x9f", "Ortsnamen"},  // eleven bytes; the ten-byte cut would split the ß
        {"H\xc3\xb6he", "H\xc3\xb6he"},      // short, not ASCII
    };
    std::string header = "SX,SY,EX,EY", types = "Real,Real,Real,Real", row = "0,0,3,4";
    // Column i of the list holds i + 1, so MEASUREMENT_A carries 3 and MEASUREMENT_B carries 4.
    // The header, types and row strings grow together and stay aligned.
    for (std::size_t i = 0; i < names.size(); ++i) {
        header += "," + names[i].first;
        types += ",Integer";
        row += "," + std::to_string(i + 1);
    }
    writeCsv(dir.file("long.csv"), types, header + "\n" + row + "\n");
    builder.addTable(dir.file("long.csv"));
    const std::string out = dir.file("lines.shp");

    const auto& session =
        play(pickAll("long : Table", {"SX", "SY", "[None]", "EX", "EY", "[None]"}, false, out) +
             kNoLayer);
    ASSERT_EQ(session.outcome().kind, Outcome::Kind::Unloaded) << session.outcome().describe();

    const auto shp = test::readShapefile(out);
    std::vector<std::string> expectedNames{"SX", "SY", "EX", "EY"};
    // The map has one "input,output" entry for each copied field, including those whose name did
    // not change, in the order of the fields. Computed fields are not part of it.
    linegen::FieldNameMap expectedMap{"SX,SX", "SY,SY", "EX,EX", "EY,EY"};
    for (const auto& [in, outName] : names) {
        expectedNames.push_back(outName);
        expectedMap.push_back(in + "," + outName);
    }
    expectedNames.insert(expectedNames.end(), {"Dist_2D", "From_X", "From_Y", "To_X", "To_Y"});
    EXPECT_EQ(fieldNames(shp), expectedNames);
    EXPECT_EQ(dlg.colFieldMap, expectedMap);
    ASSERT_EQ(shp.features.size(), 1u);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(shp.features[0].number(names[i].second), static_cast<double>(i + 1))
            << names[i].first;
    }
}

// The fourth member is the number of records expected on disk when the run stops, and the fifth is
// the error number in the report. Only the end of the description is given, because the text
// before it belongs to the host.
struct FailureCase {
    const char* name;
    std::string csv;  // SX, SY, EX, EY and one more numeric field
    Choices choices;
    std::size_t written;
    std::int32_t number;
    std::string descriptionEnd;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class RunFailureTest : public RunTest, public ::testing::WithParamInterface<FailureCase> {};

// The report names the run and the processor at the lines of the failing calls; the records
// before the failing one are on disk; the pointer is back; the dialog stays open without Process.
TEST_P(RunFailureTest, ReportsWhereItFailed) {
    const FailureCase& c = GetParam();
    writeCsv(dir.file("rows.csv"), "Real,Real,Real,Real,Real", c.csv);
    builder.addTable(dir.file("rows.csv"));
    const std::string out = dir.file("lines.shp");

    // No box is answered after the click, since the run fails before it asks about the layer. The
    // dialog stays open with no steps left, hence the outcome StepsExhausted below.
    const auto& session = play(pickAll("rows : Table", c.choices, false, out) +
                               std::vector<Step>{Step::click("cmdProcess")});

    ASSERT_EQ(session.outcome().kind, Outcome::Kind::StepsExhausted);
    EXPECT_EQ(afterProcess(session),
              (std::vector<std::string>{"pointer 11", "report", "pointer 0",
                                        "end " + session.outcome().describe()}));
    ASSERT_EQ(session.reports().size(), 1u);
    auto lines = crlfLines(session.reports()[0]);
    // The count must be certain before index 8 is used. The layout is: heading, blank, two stack
    // entries with the outer call first, blank, then number and description, each under its label,
    // and two blanks at the end.
    ASSERT_EQ(lines.size(), 11u) << session.reports()[0];
    // The description is the host's; the record's object id closes it.
    EXPECT_TRUE(lines[8].ends_with(c.descriptionEnd)) << lines[8];
    // Emptied after its own check, so that the remaining lines can be compared with the expected
    // report in one go.
    lines[8].clear();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Record Call Stack Sequence - Bottom line is error line.", "",
                         location("cmdProcess_Click ", "src/dialog/run.cpp",
                                  "STEP linegen::ProcessTheTableRecords("),
                         location("ProcessTheTableRecords ", "src/linegen/record_processors.cpp",
                                  "STEP recordToLine->write("),
                         "", "Error Number ", "\t" + std::to_string(c.number), "Description", "",
                         "", ""}));
    EXPECT_TRUE(dlg.Loaded());
    EXPECT_FALSE(dlg.cmdProcess.Enabled());
    EXPECT_EQ(forms::runtime().MousePointer(), forms::kPointerDefault);

    const auto shp = test::readShapefile(out);
    // The shapefile must be readable even when no record was written, so it exists before the
    // first record is processed. The input rows have SX 1, 2, 3 and so on, so From_X also shows
    // that the records written are the first ones, in order.
    ASSERT_EQ(shp.features.size(), c.written);
    for (std::size_t i = 0; i < c.written; ++i) {
        EXPECT_EQ(shp.features[i].number("From_X"), static_cast<double>(i + 1));
    }
}

// In the first case the fifth row starts with an empty SX: four lines are kept, and the valid
// sixth row is not reached. In the second case the very first record fails, so the file holds no
// features.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunFailureTest,
    ::testing::Values(
        FailureCase{"NullCoordinateInTheFifthRecord",
                    "SX,SY,EX,EY,N\n1,0,1,1,0\n2,0,2,1,0\n3,0,3,1,0\n4,0,4,1,0\n,0,5,1,0\n"
                    "6,0,6,1,0\n",
                    {"SX", "SY", "[None]", "EX", "EY", "[None]"},
                    4,
                    94,
                    "\tInvalid use of Null (record with object id 5)"},
        // "[Shape]" is offered for a table with a field named so, and names no field of a row.
        FailureCase{"ShapeChoiceOnATable",
                    "SX,SY,EX,EY,Shape\n1,0,1,1,0\n2,0,2,1,0\n",
                    {"[Shape]", "SY", "[None]", "EX", "EY", "[None]"},
                    0,
                    host::err::kHostInvalidArgument,
                    " (record with object id 1)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Between the choice of the name and the run, another program creates taken.dbf (here while
// "Overwrite Values?" is open): the store refuses to write into a file it did not create, and the
// run reports it. The name map of that attempt must not route the next input's values.
TEST_F(RunTest, RefusedOutputThenAnotherInput) {
    // DIST_2D is there to open "Overwrite Values?", which gives the test its moment to create the
    // other file. MEASUREMENT_A is cut to MEASUREMEN in this attempt.
    writeCsv(dir.file("first.csv"), "Real,Real,Real,Real,Integer,Real",
             "SX,SY,EX,EY,MEASUREMENT_A,DIST_2D\n0,0,3,4,1,5\n");
    builder.addTable(dir.file("first.csv"));
    // Here MEASUREMENT_A gets a shorter name than in the first attempt.
    writeCsv(dir.file("second.csv"), "Real,Real,Real,Real,Integer,Integer",
             "SX,SY,EX,EY,MEASUREMEN,MEASUREMENT_A\n0,0,6,8,10,20\n");
    builder.addTable(dir.file("second.csv"));
    const Choices xy{"SX", "SY", "[None]", "EX", "EY", "[None]"};
    const std::string out = dir.file("lines.shp");
    const std::string taken = dir.file("taken.dbf");
    const std::string takenText = "another program's file";

    // Both runs happen in one dialog session, so anything the failed run left in the dialog would
    // still be there for the second. The second input holds no result name and therefore gets no
    // overwrite question.
    const auto& session = play(pickAll("first : Table", xy, false, dir.file("taken.shp")) +
                                   std::vector<Step>{Step::click("cmdProcess")} +
                                   pickAll("second : Table", xy, false, out) + kNoLayer,
                               [&](const std::string& title, const std::string&, int) {
                                   // Called only for boxes that no step answers, which should be
                                   // this single one. The title check fails the test if another
                                   // box reaches it.
                                   EXPECT_EQ(title, "Overwrite Values?");
                                   test::writeFile(taken, takenText);
                                   return forms::kAnswerYes;
                               });
    ASSERT_EQ(session.outcome().kind, Outcome::Kind::Unloaded) << session.outcome().describe();

    const auto events = afterProcess(session, 1);
    // Four events: the pointer, the box, the report and the pointer again. The box is not compared
    // here, as the answerer has already checked its title.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], "pointer 11");
    EXPECT_EQ(events[2], "report");
    EXPECT_EQ(events[3], "pointer 0");
    ASSERT_FALSE(session.reports().empty());
    const auto lines = crlfLines(session.reports()[0]);
    ASSERT_GE(lines.size(), 7u);
    // The last stack entry is the call that failed, inside CreateNewFC; the one above it is the
    // place in the click handler that called it.
    EXPECT_EQ(lines[2], location("cmdProcess_Click ", "src/dialog/run.cpp",
                                 "STEP Ref<host::IFeatureClass> pNewFC ="));
    EXPECT_EQ(lines[3], location("CreateNewFC ", "src/linegen/create_new_fc.cpp",
                                 "STEP result = pFWorkspace->CreateFeatureClass("));
    EXPECT_EQ(lines[6], "\t" + std::to_string(host::err::kHostFileExists));
    // The refusal must leave nothing half made: no .shp or .shx beside the other program's file,
    // and that file unchanged to the byte.
    EXPECT_FALSE(fs::exists(dir.file("taken.shp")));
    EXPECT_FALSE(fs::exists(dir.file("taken.shx")));
    EXPECT_EQ(contentsOf(taken), takenText);

    const auto shp = test::readShapefile(out);
    EXPECT_EQ(fieldNames(shp),
              (std::vector<std::string>{"SX", "SY", "EX", "EY", "MEASUREMEN", "MEASUREME",
                                        "Dist_2D", "From_X", "From_Y", "To_X", "To_Y"}));
    ASSERT_EQ(shp.features.size(), 1u);
    // In the second input MEASUREMEN is a field of its own, so MEASUREMENT_A becomes MEASUREME.
    // With the first run's map still in force, 20 would be sent to MEASUREMEN, where 10 belongs.
    EXPECT_EQ(shp.features[0].number("MEASUREMEN"), 10);
    EXPECT_EQ(shp.features[0].number("MEASUREME"), 20);
    EXPECT_NEAR(shp.features[0].number("Dist_2D"), 10, 1e-9);
}

// The parameter is the answer to "Add Layer?": true for Yes, false for No.
class RunAddLayerTest : public RunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RunAddLayerTest, AddsTheLayerNamedByTheClassAlias) {
    const bool yes = GetParam();
    // Two maps are needed to show where the layer goes: it may appear in Work only, and Overview
    // must stay empty.
    auto overview = builder.addMap("Overview");
    auto work = builder.addMap("Work", true);
    writeCsv(dir.file("pairs.csv"), "Real,Real,Real,Real", "SX,SY,EX,EY\n0,0,3,4\n1,1,1,2\n");
    builder.addTable(dir.file("pairs.csv"));
    // The layer's name comes from the new class, not from the text of the path.
    const std::string path = dir.file("Lines.SHP");

    std::vector<Step> steps =
        pickAll("pairs : Table", {"SX", "SY", "[None]", "EX", "EY", "[None]"}, false, path);
    steps.push_back(Step::click("cmdProcess"));
    steps.push_back(Step::answer(yes ? forms::kAnswerYes : forms::kAnswerNo, "Add Layer?"));
    // Yes leads to one more box, the completion message, which needs its own answer. After No the
    // dialog closes without it, so an extra step would not fit.
    if (yes) steps.push_back(Step::answer(forms::kAnswerOk, "Quorvane"));
    const auto& session = play(steps);
    ASSERT_EQ(session.outcome().kind, Outcome::Kind::Unloaded) << session.outcome().describe();

    std::vector<std::string> expected{"pointer 11", "pointer 0", "beep",
                                      "box Add Layer? | " + std::string(kAddLayerPrompt) + " | " +
                                          std::to_string(kAddLayerStyle) + " -> " +
                                          std::to_string(yes ? 6 : 7)};
    if (yes) expected.insert(expected.end(), {"beep", "box Quorvane | Completed! | 0 -> 1"});
    expected.push_back("end unloaded");
    EXPECT_EQ(afterProcess(session), expected);

    // The path was given with the extension in capitals, but the file is looked up as Lines.shp,
    // so on a file system that tells case apart this also checks the extension's spelling on disk.
    EXPECT_EQ(test::readShapefile(dir.file("Lines.shp")).features.size(), 2u);
    EXPECT_EQ(overview->LayerCount(), 0);
    // Has to stop the test on a mismatch, because the code below takes layer 0.
    ASSERT_EQ(work->LayerCount(), yes ? 1 : 0);
    if (yes) {
        auto layer = work->Layer(0);
        EXPECT_EQ(layer->Name(), "Lines");
        EXPECT_TRUE(layer.Is<host::IFeatureLayer>());
        host::gdal::SourceInfo info;
        ASSERT_TRUE(host::gdal::describeSource(layer, info));
        // Compared as paths, element by element, so a doubled separator makes no difference.
        EXPECT_EQ(fs::path(info.source), fs::path(dir.file("Lines.shp")));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, RunAddLayerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Yes" : "No"; });

}  // namespace
