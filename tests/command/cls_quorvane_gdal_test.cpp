/*
 * Exercises the toolbar command: its fixed properties, the rule that enables it, its click handler
 * and its creation out of the built library. Tests that need data fill a DialogSession's map
 * first, then hand the command its application through OnCreate, and only then ask for Enabled or
 * call OnClick. The dialog runs inside OnClick, so the user's steps are queued on the session
 * beforehand. Results are read afterwards from the user's outcome and transcript, from the
 * command's dialog and from the session's error reports.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "command/cls_quorvane.h"
#include "command/form1.h"
#include "dialog/frm_quorvane.h"
#include "forms/picture.h"
#include "host/component_loader.h"
#include "host/host_error.h"
#include "host/map.h"
#include "support/dialog_session.h"

namespace {

using forms::Picture;
using forms::scripted::Event;
using forms::scripted::Outcome;
using forms::scripted::Step;
using test::DialogSession;
using test::memoryData;
using test::realField;
using ::testing::HasSubstr;

// The text field comes on top of the n real ones, so numericFields(4) yields five fields: Name and
// N0 to N3. A rule that counted every field would therefore pass a table built with n = 3.
std::vector<test::FixtureField> numericFields(int n) {
    std::vector<test::FixtureField> fields = {test::textField("Name")};
    for (int i = 0; i < n; ++i) fields.push_back(realField("N" + std::to_string(i)));
    return fields;
}

// OnCreate is not called here, so these properties have to answer without an application. The
// session is there for its report list, which shows that no getter ran into an error.
TEST(ClsQuorvaneTexts, AreTheCommandsConstants) {
    DialogSession s;
    clsQuorvane cmd;
    EXPECT_EQ(cmd.Name(), "MelvraTools_Quorvane");
    EXPECT_EQ(cmd.Caption(), "Quorvane");
    EXPECT_EQ(cmd.Tooltip(), "Quorvane v9");
    EXPECT_EQ(cmd.Message(), "Quorvane v9");
    EXPECT_EQ(cmd.Category(), "MelvraTools");
    EXPECT_FALSE(cmd.Checked());
    EXPECT_EQ(cmd.HelpFile(), "");
    EXPECT_EQ(cmd.HelpContextID(), 0);
    EXPECT_TRUE(s.reports().empty());
}

TEST(ClsQuorvaneBitmap, IsTheHandleOfTheButtonPicture) {
    DialogSession s;
    clsQuorvane cmd;
    // Nothing in this test loads Form1 itself; asking for the bitmap has to be enough to get a
    // loaded form with a picture.
    const std::int32_t handle = cmd.Bitmap();
    EXPECT_NE(handle, 0);
    EXPECT_TRUE(Form1::instance().Loaded());
    const auto& picture = Form1::instance().Picture1.Picture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Handle(), handle);
    EXPECT_EQ(cmd.Bitmap(), handle) << "the same picture every time";

    EXPECT_EQ(picture->Width(), 17);
    EXPECT_EQ(picture->Height(), 17);
    EXPECT_EQ(picture->palette(), Picture::standardPalette()) << "16 colours";
    EXPECT_EQ(picture->rgb(0, 0), 0x00FF00u) << "bright green top-left pixel";
    // A red 3 x 3 square over each end of the line, lower left and upper right.
    for (const auto& [cx, cy] : {std::pair{2, 14}, std::pair{14, 2}}) {
        // Rows count downwards, so the centre (2, 14) is the lower left one; its square covers
        // columns 1 to 3 and rows 13 to 15.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                EXPECT_EQ(picture->rgb(cx + dx, cy + dy), 0xFF0000u) << cx + dx << "," << cy + dy;
    }
    // Between them a black line about two pixels thick along the diagonal, on white.
    for (int y = 4; y <= 12; ++y) {
        // Rows 4 to 12 lie between the two squares. Both centres have x + y = 16, and the band
        // from 15 to 18 follows that diagonal: in row 4 it takes in columns 11 to 14, of which two
        // must be black.
        int black = 0;
        for (int x = 0; x < 17; ++x) black += x + y >= 15 && x + y <= 18 && picture->rgb(x, y) == 0;
        EXPECT_GE(black, 2) << "row " << y;
    }
    EXPECT_EQ(picture->rgb(16, 16), 0xFFFFFFu);
    EXPECT_EQ(picture->rgb(0, 16), 0xFFFFFFu);
    EXPECT_EQ(picture->rgb(16, 0), 0xFFFFFFu);
    // A question mark: black pixels in the upper left, clear of the line.
    int mark = 0;
    // The triangle x + y < 12 ends short of the line's band, which starts at 15, and of the
    // squares, whose nearest pixels have x + y = 14. Black found here cannot belong to either.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x + y < 12; ++x) mark += picture->rgb(x, y) == 0;
    EXPECT_GE(mark, 8);
}

// One map and the answer expected for it. The builders are generic lambdas, given their parameter
// type by this std::function.
struct EnabledCase {
    const char* name;
    std::function<void(host::gdal::MapBuilder&)> build;
    bool enabled;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EnabledCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const EnabledCase& c, std::ostream* os) { *os << c.name; }

class ClsQuorvaneEnabled : public ::testing::TestWithParam<EnabledCase> {};

TEST_P(ClsQuorvaneEnabled, FollowsTheTablesAndTopLevelPointLayers) {
    DialogSession s;
    GetParam().build(s.map());
    clsQuorvane cmd;
    cmd.OnCreate(s.map().application());
    EXPECT_EQ(cmd.Enabled(), GetParam().enabled);
    // A second query on the unchanged map must agree with the first, which would fail if the
    // search left a position or flag behind.
    EXPECT_EQ(cmd.Enabled(), GetParam().enabled) << "asked again";
    EXPECT_TRUE(s.reports().empty());
}

// The cases sit on both sides of each limit: four numeric fields for a table, two for a point
// layer. The last lambda turns the case name into the test name, so names must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Maps, ClsQuorvaneEnabled,
    ::testing::Values(
        EnabledCase{"EmptyMap", [](auto& m) { m.addMap("Layers", true); }, false},
        EnabledCase{"TableWithFourNumericFields",
                    [](auto& m) { m.addTable(memoryData(wkbNone, numericFields(4)), 0, "T"); },
                    true},
        EnabledCase{"TableWithThree",
                    [](auto& m) { m.addTable(memoryData(wkbNone, numericFields(3)), 0, "T"); },
                    false},
        EnabledCase{"LaterTableQualifies",
                    [](auto& m) {
                        // T1 and T2 fall short with three and one numeric fields; a search that
                        // gave up after the first table would answer false.
                        m.addTable(memoryData(wkbNone, numericFields(3)), 0, "T1");
                        m.addTable(memoryData(wkbNone, numericFields(1)), 0, "T2");
                        m.addTable(memoryData(wkbNone, numericFields(4)), 0, "T3");
                    },
                    true},
        EnabledCase{"PointLayerWithTwo",
                    [](auto& m) { m.addLayer(memoryData(wkbPoint, numericFields(2)), 0, "P"); },
                    true},
        EnabledCase{"PointLayerWithOne",
                    [](auto& m) { m.addLayer(memoryData(wkbPoint, numericFields(1)), 0, "P"); },
                    false},
        EnabledCase{"InvalidLayer",
                    [](auto& m) { m.addLayer("/nonexistent/quorvane/points.shp", "Gone"); }, false},
        EnabledCase{"InvalidLayerThenAPointLayer",
                    [](auto& m) {
                        // The layer without data comes first, so the search has to step over it,
                        // and without a report, to reach P.
                        m.addLayer("/nonexistent/quorvane/points.shp", "Gone");
                        m.addLayer(memoryData(wkbPoint, numericFields(2)), 0, "P");
                    },
                    true},
        EnabledCase{"PointLayerOnlyInAGroup",
                    [](auto& m) {
                        // Four numeric fields would be plenty at the top level; the group alone
                        // makes the answer false. The dialog's own list does enter groups.
                        m.addLayer(memoryData(wkbPoint, numericFields(4)), 0, "P", m.addGroup("G"));
                    },
                    false},
        EnabledCase{"MultipointAndLineLayers",
                    [](auto& m) {
                        m.addLayer(memoryData(wkbMultiPoint, numericFields(4)), 0, "M");
                        m.addLayer(memoryData(wkbLineString, numericFields(4)), 0, "L");
                    },
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClsQuorvaneEnabledFailures, AreReportedEachTimeAndReadAsDisabled) {
    DialogSession s;  // its document has no map
    clsQuorvane cmd;
    EXPECT_FALSE(cmd.Enabled()) << "before OnCreate";
    ASSERT_EQ(s.reports().size(), 1u);
    // The location names in a report end in a blank, and the expected strings must keep it.
    EXPECT_EQ(test::callStack(s.reports()[0]), std::vector<std::string>{"ICommand_Enabled "});
    EXPECT_THAT(s.reports()[0], HasSubstr("Error Number \r\n\t91\r\n"));

    cmd.OnCreate(s.map().application());
    EXPECT_FALSE(cmd.Enabled());
    EXPECT_FALSE(cmd.Enabled());
    // One report from the call before OnCreate and two from the calls after it: a repeated failure
    // is neither remembered nor muted.
    EXPECT_EQ(s.reports().size(), 3u);
}

TEST(ClsQuorvaneClick, ShowsTheSameDialogModallyOnEveryClick) {
    DialogSession s;
    s.map().addTable(memoryData(wkbNone, numericFields(4)), 0, "Wells");
    clsQuorvane cmd;
    cmd.OnCreate(s.map().application());

    // The answer step belongs to the question that the cancel click raises, so the two must stay
    // in this order.
    s.user().add(
        {Step::pick("cmbLayers", 0), Step::click("cmdCancel"), Step::answer(forms::kAnswerYes)});
    cmd.OnClick();
    EXPECT_EQ(s.user().outcome().kind, Outcome::Kind::Unloaded);
    EXPECT_EQ(s.user().outcome().form, "frmQuorvane");
    frmQuorvane* first = &cmd.dialog();
    EXPECT_FALSE(first->Loaded());

    // No input is picked this time, so the name checked below can only have survived the unload
    // and the second load.
    s.user().add({Step::click("cmdCancel"), Step::answer(forms::kAnswerYes)});
    cmd.OnClick();
    EXPECT_EQ(&cmd.dialog(), first);
    EXPECT_EQ(s.user().outcome().kind, Outcome::Kind::Unloaded);
    EXPECT_EQ(first->sInputName, "Wells") << "left from the first opening";
    int shows = 0;
    // The transcript runs on over both clicks; each comparison adds 0 or 1, giving one Show per
    // click.
    for (const Event& e : s.user().transcript()) shows += e.kind == Event::Kind::Show;
    EXPECT_EQ(shows, 2);
    EXPECT_TRUE(s.reports().empty());
}

TEST(ClsQuorvaneClick, ReportsAFailedLoadWithItsThreeLocationsAndShowsNoDialog) {
    DialogSession s;
    s.map().addTable(memoryData(wkbNone, numericFields(4)), 0, "Wells");
    // The table alone would load well; this layer makes the load fail, although Enabled merely
    // passes over such a layer.
    s.map().addLayer("/nonexistent/quorvane/points.shp", "Gone");
    clsQuorvane cmd;
    cmd.OnCreate(s.map().application());
    s.user().add({Step::click("cmdCancel"), Step::answer(forms::kAnswerYes)});

    cmd.OnClick();

    ASSERT_EQ(s.reports().size(), 1u);
    // The error travels up through three procedures but is reported once, with the locations
    // listed from the outermost call inwards.
    EXPECT_EQ(
        test::callStack(s.reports()[0]),
        (std::vector<std::string>{"ICommand_OnClick ", "form_load ", "LoadTheInputLayersTable "}));
    EXPECT_THAT(s.reports()[0], HasSubstr("Error Number \r\n\t91\r\n"));
    EXPECT_EQ(s.user().outcome().kind, Outcome::Kind::LoadFailed);
    EXPECT_FALSE(cmd.dialog().Loaded());
    EXPECT_EQ(s.user().stepsLeft(), 2u) << "the user never saw the dialog";
}

// A host may hold several contexts (a plugin beside a test, a second project): the command works
// in the one it was handed, whichever is in force around it, and leaves that one in force.
TEST(ClsQuorvaneClick, WorksInTheContextItWasHandedWhateverIsInForce) {
    DialogSession handed;
    handed.map().addTable(memoryData(wkbNone, numericFields(4)), 0, "Wells");
    clsQuorvane cmd;
    cmd.OnCreate(handed.hook());
    // Must be constructed after the handed session, since the latest one is in force. Being
    // destroyed first, it also goes before the one it displaced.
    DialogSession other;  // in force from here on, with an empty map
    // Queued on the handed session only; a dialog shown through the other would find no steps
    // there.
    handed.user().add({Step::click("cmdCancel"), Step::answer(forms::kAnswerYes)});

    EXPECT_TRUE(cmd.Enabled()) << "the handed context's map holds a table";
    cmd.OnClick();

    EXPECT_EQ(handed.user().outcome().kind, Outcome::Kind::Unloaded);
    EXPECT_EQ(cmd.dialog().cmbLayers.List(0), "Wells : Table");
    EXPECT_TRUE(other.user().transcript().empty()) << "nothing was shown through the other";
    EXPECT_EQ(host::AppRef(), other.map().application()) << "the other is in force again";
}

TEST(QuorvaneComponent, CreatesTheCommandByItsIdentifierOnly) {
    DialogSession s;
    s.map().addTable(memoryData(wkbNone, numericFields(4)), 0, "Wells");
    const std::string library = std::string(QUORVANE_BINARY_DIR) + "/lib/Quorvane.so";

    // The command is reached through its interface alone, as a host would do it, and not through
    // the class linked into this test.
    host::Ref<host::ICommand> cmd = host::CreateCommand(library, "Quorvane.clsQuorvane");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->Name(), "MelvraTools_Quorvane");
    cmd->OnCreate(s.map().application());
    EXPECT_TRUE(cmd->Enabled());

    EXPECT_THROW(host::CreateCommand(library, "Quorvane.clsOther"), host::HostError);
    // The same identifier in lower case is refused, so the lookup is case-sensitive.
    EXPECT_THROW(host::CreateCommand(library, "quorvane.clsquorvane"), host::HostError);
    EXPECT_TRUE(s.reports().empty());
}

}  // namespace
