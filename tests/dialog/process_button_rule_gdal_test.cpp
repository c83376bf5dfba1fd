/*
 * Checks when cmdProcess is enabled, by building one state of the dialog per case: input, record
 * option, output path and field choices. The steps are played in that order because picking an
 * input clears the field lists. The cases start from a complete choice and then leave out or
 * change one part at a time, up to ends that coincide in the plane or in space. A final test picks
 * the input again and checks what survives.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "dialog/frm_quorvane.h"
#include "support/dialog_session.h"

namespace {

using forms::scripted::Step;
using test::DialogSession;
using test::memoryData;
using test::realField;

// None means that no option is clicked. For Wells, which has a selection, neither option is then
// set, which makes the case "NoOption" possible.
enum class Option { None, All, Selected };

struct RuleCase {
    const char* name;
    const char* input;
    Option option;
    // True chooses a new file name that does not exist, so no question interrupts the steps.
    bool path;
    std::array<std::int16_t, 6> p;  // positions to pick in lists 0 to 5; -1 leaves a list alone
    bool enabled;
};

// "Wells": lists 0, 1, 3, 4 hold A B C D; lists 2 and 5 hold [None] A B C D. It has a selection,
// so no option is forced. "Stations": [Shape] X Y, and [None] [Shape] X Y.
constexpr const char* kTable = "Wells : Table";
constexpr const char* kPoints = "Stations : Shapefile";

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class ProcessButtonRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ProcessButtonRule, EnablesProcessOnlyForCompleteDistinctEnds) {
    const RuleCase& c = GetParam();
    DialogSession s;
    const std::vector<test::FixtureField> abcd = {realField("A"), realField("B"), realField("C"),
                                                  realField("D")};
    // The condition must select at least one record. With an empty selection all records would be
    // forced, and "NoOption" would no longer test a missing option.
    s.map().selectWhere(s.map().addTable(memoryData(wkbNone, abcd, 3), 0, "Wells"), "A = 2");
    s.map().addLayer(memoryData(wkbPoint, {realField("X"), realField("Y")}, 3), 0, "Stations");
    frmQuorvane dlg;

    s.play(dlg, {Step::pickText("cmbLayers", c.input)});
    if (c.option == Option::All) s.play(dlg, {Step::click("optAllRecs")});
    if (c.option == Option::Selected) s.play(dlg, {Step::click("optSelected")});
    if (c.path) s.play(dlg, {Step::click("txtLine"), Step::choose(s.dir().file("out.shp"))});
    for (std::int16_t i = 0; i < 6; ++i) {
        // A skipped list keeps its index of -1, which differs from picking "[None]" at position 0.
        // The rule has to treat both as no Z.
        if (c.p[i] >= 0) s.play(dlg, {Step::pick({"cmbField", i}, c.p[i])});
    }

    ASSERT_TRUE(dlg.Loaded());
    EXPECT_EQ(dlg.cmdProcess.Enabled(), c.enabled);
    EXPECT_TRUE(s.reports().empty());
}

// The Z lists are shifted by one through "[None]". VerticalLine picks 3 and 4 there, which are C
// and D, over the same A and B: the ends differ in height, so Process is enabled. SamePointInSpace
// picks 3 twice and stays disabled. FromZOnly and ToZOnlyFromZUnopened have a Z at one end only,
// which is not enough. ShapeWithZFromFields uses "[Shape]" for both planar ends, and Z at 2 and 3
// means X and Y, so the ends are distinct.
INSTANTIATE_TEST_SUITE_P(
    Choices, ProcessButtonRule,
    ::testing::Values(
        RuleCase{"Complete", kTable, Option::All, true, {0, 1, -1, 2, 3, -1}, true},
        RuleCase{"CompleteWithSelectedRecords",
                 kTable,
                 Option::Selected,
                 true,
                 {0, 1, 0, 2, 3, 0},
                 true},
        RuleCase{"NoOption", kTable, Option::None, true, {0, 1, -1, 2, 3, -1}, false},
        RuleCase{"NoPath", kTable, Option::All, false, {0, 1, -1, 2, 3, -1}, false},
        RuleCase{"NoFromX", kTable, Option::All, true, {-1, 1, -1, 2, 3, -1}, false},
        RuleCase{"NoFromY", kTable, Option::All, true, {0, -1, -1, 2, 3, -1}, false},
        RuleCase{"NoToX", kTable, Option::All, true, {0, 1, -1, -1, 3, -1}, false},
        RuleCase{"NoToY", kTable, Option::All, true, {0, 1, -1, 2, -1, -1}, false},
        RuleCase{"SamePlanarPointBothZNone", kTable, Option::All, true, {0, 1, 0, 0, 1, 0}, false},
        RuleCase{"SamePlanarPointOneZNoneOneUnopened",
                 kTable,
                 Option::All,
                 true,
                 {0, 1, 0, 0, 1, -1},
                 false},
        RuleCase{"SameXOtherToY", kTable, Option::All, true, {0, 1, 0, 0, 2, 0}, true},
        RuleCase{"VerticalLine", kTable, Option::All, true, {0, 1, 3, 0, 1, 4}, true},
        RuleCase{"SamePointInSpace", kTable, Option::All, true, {0, 1, 3, 0, 1, 3}, false},
        RuleCase{"SameZOtherX", kTable, Option::All, true, {0, 1, 3, 2, 1, 3}, true},
        RuleCase{"FromZOnly", kTable, Option::All, true, {0, 1, 3, 2, 3, 0}, false},
        RuleCase{"ToZOnlyFromZUnopened", kTable, Option::All, true, {0, 1, -1, 2, 3, 4}, false},
        RuleCase{"ShapeAtBothEnds", kPoints, Option::All, true, {0, 0, -1, 0, 0, -1}, false},
        RuleCase{"ShapeToFields", kPoints, Option::All, true, {0, 0, -1, 1, 2, -1}, true},
        RuleCase{"ShapeWithZFromFields", kPoints, Option::All, true, {0, 0, 2, 0, 0, 3}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessButtonRuleEvents, RePickingTheInputClearsTheFieldChoicesButKeepsThePath) {
    DialogSession s;
    // Without a selection all records are forced, so the steps below need no click on an option.
    s.map().addTable(
        memoryData(wkbNone, {realField("A"), realField("B"), realField("C"), realField("D")}), 0,
        "Wells");
    const std::string out = s.dir().file("out.shp");
    frmQuorvane dlg;
    s.play(dlg, {Step::pick("cmbLayers", 0), Step::click("txtLine"), Step::choose(out),
                 Step::pick({"cmbField", 0}, 0), Step::pick({"cmbField", 1}, 1),
                 Step::pick({"cmbField", 3}, 2), Step::pick({"cmbField", 4}, 3)});
    // The button has to be enabled at this point, or finding it disabled later would prove
    // nothing.
    ASSERT_TRUE(dlg.cmdProcess.Enabled());

    // The same entry is picked again. Even without a change of input the lists are reset, so the
    // ends are incomplete and Process goes off, while the path stays.
    s.play(dlg, {Step::pick("cmbLayers", 0)});
    EXPECT_FALSE(dlg.cmdProcess.Enabled());
    for (std::int16_t i = 0; i < 6; ++i) EXPECT_EQ(dlg.cmbField(i).ListIndex(), -1);
    EXPECT_EQ(dlg.txtLine.Text(), out);
}

}  // namespace
