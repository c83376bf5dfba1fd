/*
 * Checks the dialog without the command around it: its designed layout, the state after loading,
 * the inputs it lists, and how it closes and reopens. A DialogSession supplies the map, which must
 * be filled before play, because the load reads it to build the input list. Play loads the form if
 * needed, carries out the scripted steps and returns when they run out or the form is unloaded.
 * The tests then read the controls and public fields directly, so a form left loaded can be
 * inspected and played further.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog/frm_quorvane.h"
#include "forms/controls.h"
#include "support/dialog_session.h"

namespace {

using forms::scripted::Outcome;
using forms::scripted::Step;
using test::DialogSession;
using test::realField;

// Keeps list order and duplicates, so a comparison with the result checks both; an empty list
// gives an empty vector.
std::vector<std::string> entries(const forms::ComboBox& list) {
    std::vector<std::string> out;
    for (std::int16_t i = 0; i < list.ListCount(); ++i) out.push_back(list.List(i));
    return out;
}

// Tries the control types that carry a caption in turn. Other kinds give "", which is what the
// design table expects for combo and text boxes.
std::string captionOf(const forms::Control& c) {
    if (auto* l = dynamic_cast<const forms::Label*>(&c)) return l->Caption();
    if (auto* f = dynamic_cast<const forms::Frame*>(&c)) return f->Caption();
    if (auto* b = dynamic_cast<const forms::CommandButton*>(&c)) return b->Caption();
    if (auto* o = dynamic_cast<const forms::OptionButton*>(&c)) return o->Caption();
    return "";
}

TEST(FrmQuorvaneDesign, ControlsHaveTheirCaptionsPlacesAndEnabledState) {
    // An index of -1 marks a control outside any array. Places are relative to the holder:
    // cmbField(3) at top 1440 inside frmFields at 2880 sits at 4320 on the form.
    struct Expected {
        const char* name;
        std::int16_t index;
        const char* caption;
        std::int32_t left, top, width, height;
        bool enabled;
        const char* frame;  // the frame holding it, "" on the form
    };
    const Expected expected[] = {
        {"lblInputs", -1, "Input Table or Point Layer", 120, 120, 1935, 255, true, ""},
        {"cmbLayers", -1, "", 120, 360, 5775, 315, true, ""},
        {"lblOutput", -1, "Output Line Shapefile", 120, 840, 1935, 255, true, ""},
        {"txtLine", -1, "", 120, 1080, 5775, 285, false, ""},
        {"frmRecs", -1, "Selection", 120, 1560, 5775, 1095, false, ""},
        {"optSelected", -1, "Selected Records ", 120, 360, 5415, 255, true, "frmRecs"},
        {"optAllRecs", -1, "All Records", 120, 720, 1695, 255, true, "frmRecs"},
        {"frmFields", -1, "Fields", 120, 2880, 5775, 2055, false, ""},
        {"lblFromTo", 0, "From X", 360, 360, 855, 255, false, "frmFields"},
        {"lblFromTo", 1, "From Y", 2160, 360, 855, 255, false, "frmFields"},
        {"lblFromTo", 2, "From Z", 3960, 360, 855, 255, false, "frmFields"},
        {"lblFromTo", 3, "To X", 360, 1200, 855, 255, false, "frmFields"},
        {"lblFromTo", 4, "To Y", 2160, 1200, 855, 255, false, "frmFields"},
        {"lblFromTo", 5, "To Z", 3960, 1200, 855, 255, false, "frmFields"},
        {"cmbField", 0, "", 360, 600, 1455, 315, false, "frmFields"},
        {"cmbField", 1, "", 2160, 600, 1455, 315, false, "frmFields"},
        {"cmbField", 2, "", 3960, 600, 1455, 315, false, "frmFields"},
        {"cmbField", 3, "", 360, 1440, 1455, 315, false, "frmFields"},
        {"cmbField", 4, "", 2160, 1440, 1455, 315, false, "frmFields"},
        {"cmbField", 5, "", 3960, 1440, 1455, 315, false, "frmFields"},
        {"cmdProcess", -1, "Process", 1680, 5160, 855, 375, false, ""},
        {"cmdCancel", -1, "Cancel", 3240, 5160, 855, 375, true, ""},
    };
    // Constructed without a session and never loaded, so the values below are those of the design;
    // loading changes several of the enabled states.
    frmQuorvane dlg;
    EXPECT_EQ(dlg.Caption(), "Quorvane");
    EXPECT_FALSE(dlg.ControlBox());
    EXPECT_EQ(dlg.ClientWidth(), 6090);
    EXPECT_EQ(dlg.ClientHeight(), 5700);
    for (const Expected& e : expected) {
        SCOPED_TRACE(std::string(e.name) + "(" + std::to_string(e.index) + ")");
        const forms::Control* c = dlg.findControl(e.name, e.index);
        // A missing control ends the whole test here, as the checks below would dereference null;
        // the trace names the row, such as cmbField(3).
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(captionOf(*c), e.caption);
        EXPECT_EQ(c->Left(), e.left);
        EXPECT_EQ(c->Top(), e.top);
        EXPECT_EQ(c->Width(), e.width);
        EXPECT_EQ(c->Height(), e.height);
        EXPECT_EQ(c->Enabled(), e.enabled);
        // A null container means the control sits directly on the form, which the table writes as
        // "".
        EXPECT_EQ(c->Container() ? c->Container()->Name() : "", e.frame);
    }
    EXPECT_FALSE(dlg.optSelected.Value());
    EXPECT_FALSE(dlg.optAllRecs.Value());
    EXPECT_EQ(dlg.txtLine.Text(), "");
    EXPECT_EQ(dlg.cdlgLine.DialogTitle(), "Output Line Shapefile");
    EXPECT_EQ(dlg.cdlgLine.Filter(), "Shape (*.shp)|*.shp");
    EXPECT_EQ(dlg.cdlgPoint.DialogTitle(), "Point Shapefile");
    EXPECT_EQ(dlg.cdlgPoint.Filter(), "Shape (*.shp)|*.shp");
}

// A control whose name starts like the chooser's, in other letters' case, is no chooser.
class DialogWithLookalike : public frmQuorvane {
public:
    // Registers itself with the form on construction, after the base's controls and before the
    // load. If the load matched the choosers' prefix without regard to case, this label would stay
    // enabled and the loop over the controls would fail.
    forms::Label CdlgNote{*this, "CdlgNote"};
};

TEST(FrmQuorvaneLoad, LeavesOnlyTheInputListItsLabelCancelAndTheChoosersEnabled) {
    DialogSession s;
    s.map().addTable(
        test::memoryData(wkbNone, {realField("A"), realField("B"), realField("C"), realField("D")}),
        0, "Wells");
    DialogWithLookalike dlg;
    // The design enables the options; the load must still disable them.
    ASSERT_TRUE(dlg.optSelected.Enabled());
    // With no steps, play only loads the form and returns, leaving it open for inspection.
    s.play(dlg, {});

    ASSERT_TRUE(dlg.Loaded());
    // Walks whatever the form holds, array elements included, so a control added later is expected
    // to be disabled unless its name is put in this condition.
    for (const forms::Control* c : dlg.Controls()) {
        const std::string& n = c->Name();
        const bool expected = n == "cmbLayers" || n == "lblInputs" || n == "cmdCancel" ||
                              n == "cdlgLine" || n == "cdlgPoint";
        EXPECT_EQ(c->Enabled(), expected) << c->displayName();
    }
    EXPECT_TRUE(s.reports().empty());
}

// The expected entries are whole list lines, a name followed by " : " and the kind, in the order
// shown.
struct ListCase {
    const char* name;
    std::function<void(host::gdal::MapBuilder&)> build;
    std::vector<std::string> entries;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class InputList : public ::testing::TestWithParam<ListCase> {};

TEST_P(InputList, ShowsTheUsableTablesThenThePointLayers) {
    DialogSession s;
    GetParam().build(s.map());
    frmQuorvane dlg;
    s.play(dlg, {});
    ASSERT_TRUE(dlg.Loaded());
    EXPECT_EQ(entries(dlg.cmbLayers), GetParam().entries);
    // Nothing is preselected, even when the list has a single entry; the choice is left to the
    // user.
    EXPECT_EQ(dlg.cmbLayers.ListIndex(), -1);
    EXPECT_TRUE(s.reports().empty());
}

using test::memoryData;
// Exactly enough numeric fields for a table and more than the two a point layer needs, so cases
// built on it turn on something other than the field count.
const auto kFour = std::vector<test::FixtureField>{realField("SX"), realField("SY"),
                                                   realField("EX"), realField("EY")};

// Each case isolates one rule of the list: field counts, geometry type, order, groups, repeated
// names or names kept verbatim.
INSTANTIATE_TEST_SUITE_P(
    Maps, InputList,
    ::testing::Values(
        ListCase{"EmptyMap", [](auto& m) { m.addMap("Layers", true); }, {}},
        ListCase{"TableNeedsFourNumericFields",
                 [](auto& m) {
                     // Identifier, text and date fields do not count; every numeric type does.
                     m.addTable(
                         memoryData(wkbNone, {test::smallIntegerField("A"), test::integerField("B"),
                                              test::singleField("C"), test::textField("T"),
                                              test::dateField("D")}),
                         0, "Three");
                     // Holds one field of each of four numeric types; if any one of them were not
                     // counted, the table would drop to three and vanish from the list.
                     m.addTable(
                         memoryData(wkbNone, {test::smallIntegerField("A"), test::integerField("B"),
                                              test::singleField("C"), test::bigIntegerField("E")}),
                         0, "Four");
                 },
                 {"Four : Table"}},
        ListCase{
            "PointLayerNeedsTwoNumericFields",
            [](auto& m) {
                // One has two fields but only one numeric, so it is left out.
                m.addLayer(memoryData(wkbPoint, {realField("X"), test::textField("T")}), 0, "One");
                m.addLayer(memoryData(wkbPoint, {realField("X"), realField("Y")}), 0, "Two");
            },
            {"Two : Shapefile"}},
        ListCase{"OnlyPointLayers",
                 [](auto& m) {
                     m.addLayer(memoryData(wkbMultiPoint, kFour), 0, "Multi");
                     m.addLayer(memoryData(wkbLineString, kFour), 0, "Lines");
                     m.addLayer(memoryData(wkbPolygon, kFour), 0, "Areas");
                     // A point type with heights still counts as a point layer, unlike the
                     // multipoint layer above.
                     m.addLayer(memoryData(wkbPoint25D, kFour), 0, "Points3D");
                 },
                 {"Points3D : Shapefile"}},
        ListCase{"TablesBeforeLayersAndGroupsEntered",
                 [](auto& m) {
                     // Wells is added last yet listed first, so the kind decides the order before
                     // the position in the map does. Inner sits two groups deep and is still
                     // found.
                     m.addLayer(memoryData(wkbPoint, kFour), 0, "Top");
                     auto group = m.addGroup("Group");
                     m.addLayer(memoryData(wkbPoint, kFour), 0, "Inner",
                                m.addGroup("Nested", group));
                     m.addTable(memoryData(wkbNone, kFour), 0, "Wells");
                 },
                 {"Wells : Table", "Top : Shapefile", "Inner : Shapefile"}},
        ListCase{"SameNamesListedTwice",
                 [](auto& m) {
                     // Four inputs share one name. Each keeps its own line, and only the suffix
                     // tells a table from a layer.
                     m.addTable(memoryData(wkbNone, kFour), 0, "Wells");
                     m.addTable(memoryData(wkbNone, kFour), 0, "Wells");
                     m.addLayer(memoryData(wkbPoint, kFour), 0, "Wells");
                     m.addLayer(memoryData(wkbPoint, kFour), 0, "Wells");
                 },
                 {"Wells : Table", "Wells : Table", "Wells : Shapefile", "Wells : Shapefile"}},
        ListCase{"NamesKeptAsTheyAre",
                 [](auto& m) {
                     // The first name contains a colon, as the separator does, and the second has
                     // blanks at both ends. Of the two blanks before the colon in the expected
                     // line, one belongs to the name and one to the separator.
                     m.addTable(memoryData(wkbNone, kFour), 0, "Site:North");
                     m.addLayer(memoryData(wkbPoint, kFour), 0, " Pad ");
                 },
                 {"Site:North : Table", " Pad  : Shapefile"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrmQuorvaneClose, SystemCloseIsRefusedSilently) {
    DialogSession s;
    s.map().addTable(memoryData(wkbNone, kFour), 0, "Wells");
    frmQuorvane dlg;
    // The close step must leave the form loaded with its choice intact and ask nothing; quitting
    // goes through the Cancel button.
    s.play(dlg, {Step::pick("cmbLayers", 0), Step::close()});

    EXPECT_TRUE(dlg.Loaded());
    EXPECT_EQ(s.user().outcome().kind, Outcome::Kind::StepsExhausted);
    EXPECT_TRUE(s.prompts().empty());
    EXPECT_EQ(dlg.cmbLayers.ListIndex(), 0);
}

TEST(FrmQuorvaneCancel, NoKeepsTheDialogAndItsChoicesYesUnloadsIt) {
    DialogSession s;
    s.map().addTable(memoryData(wkbNone, kFour), 0, "Wells");
    const std::string out = s.dir().file("lines.shp");
    frmQuorvane dlg;
    // The order matters, because the output box and the field lists start out disabled until an
    // input is picked. Clicking txtLine opens the file chooser, which the choose step answers.
    s.play(dlg, {Step::pick("cmbLayers", 0), Step::click("txtLine"), Step::choose(out),
                 Step::pick({"cmbField", 0}, 0), Step::pick({"cmbField", 1}, 1),
                 Step::pick({"cmbField", 3}, 2), Step::pick({"cmbField", 4}, 3),
                 Step::click("cmdCancel"), Step::answer(forms::kAnswerNo)});

    ASSERT_TRUE(dlg.Loaded());
    // The last number is the answer given: 7 for No here, 6 for Yes further down.
    EXPECT_EQ(s.prompts().back(), "box Quit? | Exit now? | 36 -> 7");
    EXPECT_EQ(dlg.cmbLayers.ListIndex(), 0);
    EXPECT_EQ(dlg.txtLine.Text(), out);
    // No step clicked this option and the design leaves it unset, so it was set in the course of
    // the earlier choices.
    EXPECT_TRUE(dlg.optAllRecs.Value());
    // Box 2 was skipped, so boxes 3 and 4 hold entries 2 and 3, hence i - 1.
    for (std::int16_t i : {0, 1, 3, 4}) EXPECT_EQ(dlg.cmbField(i).ListIndex(), i < 3 ? i : i - 1);
    // Enabled although boxes 2 and 5, the two Z fields, were left unpicked: they are not required.
    EXPECT_TRUE(dlg.cmdProcess.Enabled());

    // The form is still loaded, so this continues the same opening with its choices instead of
    // loading afresh.
    s.play(dlg, {Step::click("cmdCancel"), Step::answer(forms::kAnswerYes)});
    EXPECT_FALSE(dlg.Loaded());
    EXPECT_EQ(s.user().outcome().kind, Outcome::Kind::Unloaded);
    EXPECT_EQ(s.prompts().back(), "box Quit? | Exit now? | 36 -> 6");
    // The unload lets go of the host; the chosen input outlives it.
    EXPECT_TRUE(dlg.pApp.isNothing());
    EXPECT_TRUE(dlg.pMxDoc.isNothing());
    EXPECT_TRUE(dlg.pMap.isNothing());
    EXPECT_EQ(dlg.sInputName, "Wells");
    EXPECT_EQ(dlg.sInputKind, "Table");
    EXPECT_TRUE(s.reports().empty());
}

TEST(FrmQuorvaneReopen, StartsAfreshWithTheInputListedOnce) {
    DialogSession s;
    s.map().addTable(memoryData(wkbNone, kFour), 0, "Wells");
    frmQuorvane dlg;
    s.play(dlg,
           {Step::pick("cmbLayers", 0), Step::click("cmdCancel"), Step::answer(forms::kAnswerYes)});
    ASSERT_FALSE(dlg.Loaded());

    // Loads the same object a second time. Had the load added to the old list without emptying it,
    // Wells would appear twice.
    s.play(dlg, {});
    ASSERT_TRUE(dlg.Loaded());
    EXPECT_EQ(entries(dlg.cmbLayers), std::vector<std::string>{"Wells : Table"});
    EXPECT_EQ(dlg.cmbLayers.ListIndex(), -1);
    EXPECT_FALSE(dlg.txtLine.Enabled());
    EXPECT_FALSE(dlg.cmdProcess.Enabled());
    // The field lists are empty again, since they depend on an input being picked and none is
    // picked after the reload.
    EXPECT_EQ(dlg.cmbField(0).ListCount(), 0);
    // The unload let go of the map, so the load must have fetched it anew.
    EXPECT_FALSE(dlg.pMap.isNothing());
}

}  // namespace
