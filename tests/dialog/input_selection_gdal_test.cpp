/*
 * Plays scripted picks in the list cmbLayers of a frmQuorvane and checks how the other controls
 * answer: the six field lists, the two record options and the stored input with its name and kind.
 * A test fills the session's map, creates the dialog, plays its steps and then reads the controls
 * directly. Several play calls on one dialog continue from the state the previous call left, which
 * the option test relies on. The tests also require that the session holds no reports at the end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog/frm_quorvane.h"
#include "support/dialog_session.h"

namespace {

using forms::scripted::Step;
using test::DialogSession;
using test::memoryData;
using test::realField;

// Reads positions 0 to ListCount() - 1 in list order, so comparing the result with a vector checks
// order, number and repeated entries in one go. A list without entries gives an empty vector.
std::vector<std::string> entries(const forms::ComboBox& list) {
    std::vector<std::string> out;
    for (std::int16_t i = 0; i < list.ListCount(); ++i) out.push_back(list.List(i));
    return out;
}

// One map with a single input and the field entries expected after picking it. The expectations
// are split in two because lists 2 and 5 may be left unset and so have the extra entry "[None]".
struct FieldListCase {
    const char* name;
    std::function<void(DialogSession&)> build;  // the one input of the map
    std::vector<std::string> xy;                // lists 0, 1, 3 and 4
    std::vector<std::string> z;                 // lists 2 and 5
};

// GoogleTest finds this overload through the argument's namespace and uses it to show the
// parameter. Without it, the raw bytes of the struct would be printed.
void PrintTo(const FieldListCase& c, std::ostream* os) { *os << c.name; }

class FieldLists : public ::testing::TestWithParam<FieldListCase> {};

TEST_P(FieldLists, HoldTheUsableSourcesWithNothingChosen) {
    DialogSession s;
    GetParam().build(s);
    frmQuorvane dlg;
    // Position 0 is enough because a case puts exactly one input into its map.
    s.play(dlg, {Step::pick("cmbLayers", 0)});

    for (std::int16_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("cmbField(" + std::to_string(i) + ")");
        // Index 2 and 5 are compared with z, the other four with xy. Whole vectors are compared,
        // so a missing "[None]", a changed order or a surplus field fails.
        EXPECT_EQ(entries(dlg.cmbField(i)), i == 2 || i == 5 ? GetParam().z : GetParam().xy);
        // The lists are filled but nothing is chosen yet: -1 means no current entry, while 0 would
        // mean that the first field was preset.
        EXPECT_EQ(dlg.cmbField(i).ListIndex(), -1);
        EXPECT_TRUE(dlg.cmbField(i).Enabled());
        EXPECT_TRUE(dlg.lblFromTo(i).Enabled());
    }
    EXPECT_TRUE(dlg.frmFields.Enabled());
    EXPECT_TRUE(dlg.frmRecs.Enabled());
    EXPECT_TRUE(dlg.lblOutput.Enabled());
    EXPECT_TRUE(dlg.txtLine.Enabled());
    EXPECT_TRUE(s.reports().empty());
}

// The last argument turns a case's name into the test's name, so names have to be unique and made
// of characters GoogleTest accepts in test names.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FieldLists,
    ::testing::Values(
        FieldListCase{"TableNumericFieldsInOrderReservedNamesInAnyCaseLeftOut",
                      [](DialogSession& s) {
                          // Of the ten fields five remain. C (text) and G (date) are not numeric,
                          // and to_z, Dist_2d and From_X are reserved names despite their mixed
                          // case. A, B, D, E and F stay in table order, which covers the real,
                          // integer, small integer, single and big integer types.
                          s.map().addTable(
                              memoryData(wkbNone,
                                         {realField("A"), test::integerField("B"),
                                          test::textField("C"), realField("to_z"),
                                          realField("Dist_2d"), test::integerField("From_X"),
                                          test::smallIntegerField("D"), test::singleField("E"),
                                          test::bigIntegerField("F"), test::dateField("G")}),
                              0, "Wells");
                      },
                      {"A", "B", "D", "E", "F"},
                      {"[None]", "A", "B", "D", "E", "F"}},
        FieldListCase{"PointLayerShapeFirst",
                      [](DialogSession& s) {
                          // The point geometry adds "[Shape]" ahead of the fields. DIST_2D is
                          // reserved and Name is text, so only X follows it. In lists 2 and 5
                          // "[None]" still comes before "[Shape]".
                          s.map().addLayer(
                              memoryData(wkbPoint, {realField("X"), realField("DIST_2D"),
                                                    test::textField("Name")}),
                              0, "Stations");
                      },
                      {"[Shape]", "X"},
                      {"[None]", "[Shape]", "X"}},
        FieldListCase{// The lookup of "Shape" ignores letter case, so a table's column of that name
                      // brings "[Shape]" as well as itself.
                      "CsvTableWithAShapeColumn",
                      [](DialogSession& s) {
                          const std::string csv = s.dir().file("wells.csv");
                          test::writeFile(csv, "ID,shape,SX,SY,Name\n1,0.5,1,2,a\n");
                          // The CSV driver takes column types from a .csvt file of the same base
                          // name. Without it the columns would by default be text, and no numeric
                          // field would be left to list.
                          test::writeFile(s.dir().file("wells.csvt"),
                                          "Integer,Real,Real,Real,String\n");
                          s.map().addTable(csv, "Wells");
                      },
                      {"[Shape]", "ID", "shape", "SX", "SY"},
                      {"[None]", "[Shape]", "ID", "shape", "SX", "SY"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelectionOptions, CaptionCountsTheSelectionOrAllRecordsIsForced) {
    DialogSession s;
    // Wells is the only one of the three inputs without a selection. It is the one that must force
    // the choice of all records.
    s.map().addTable(
        memoryData(wkbNone, {realField("A"), realField("B"), realField("C"), realField("D")}, 5), 0,
        "Wells");
    auto logs = s.map().addTable(
        memoryData(wkbNone, {realField("A"), realField("B"), realField("C"), realField("D")}, 5), 0,
        "Logs");
    // Two of the five records meet the condition, which the caption later shows as "2 of 5". The
    // selection on Stations below gives 3 of 120 in the same way.
    s.map().selectWhere(logs, "A >= 4");
    auto stations = s.map().addLayer(memoryData(wkbPoint, {realField("X"), realField("Y")}, 120), 0,
                                     "Stations");
    s.map().selectWhere(stations, "X <= 3");
    frmQuorvane dlg;

    // The entry text is the name, " : " and the kind. Picking by text keeps the steps independent
    // of the order in which the inputs are listed.
    s.play(dlg, {Step::pickText("cmbLayers", "Stations : Shapefile")});
    EXPECT_EQ(dlg.optSelected.Caption(), "Selected Records (3 of 120)");
    EXPECT_TRUE(dlg.optSelected.Enabled());
    EXPECT_TRUE(dlg.optAllRecs.Enabled());
    // With a selection present both options are offered but neither is set, so the user has to
    // decide.
    EXPECT_FALSE(dlg.optSelected.Value());
    EXPECT_FALSE(dlg.optAllRecs.Value());

    // Picked again: one count only, and the user's option stays.
    s.play(dlg, {Step::click("optSelected"), Step::pickText("cmbLayers", "Stations : Shapefile")});
    EXPECT_EQ(dlg.optSelected.Caption(), "Selected Records (3 of 120)");
    EXPECT_TRUE(dlg.optSelected.Value());

    // Moving to another input with a selection replaces both numbers, and the option clicked for
    // Stations stays set.
    s.play(dlg, {Step::pickText("cmbLayers", "Logs : Table")});
    EXPECT_EQ(dlg.optSelected.Caption(), "Selected Records (2 of 5)");
    EXPECT_TRUE(dlg.optSelected.Value());

    // Without a selection the caption loses its numbers and the option is disabled. Because
    // optSelected was set until now, this also shows that the forced choice overrides the user's.
    s.play(dlg, {Step::pickText("cmbLayers", "Wells : Table")});
    EXPECT_EQ(dlg.optSelected.Caption(), "Selected Records");
    EXPECT_FALSE(dlg.optSelected.Enabled());
    EXPECT_FALSE(dlg.optSelected.Value());
    EXPECT_TRUE(dlg.optAllRecs.Value());

    // The forced choice survives a move to an input with a selection.
    s.play(dlg, {Step::pickText("cmbLayers", "Stations : Shapefile")});
    EXPECT_EQ(dlg.optSelected.Caption(), "Selected Records (3 of 120)");
    EXPECT_TRUE(dlg.optSelected.Enabled());
    EXPECT_FALSE(dlg.optSelected.Value());
    EXPECT_TRUE(dlg.optAllRecs.Value());
    EXPECT_TRUE(s.reports().empty());
}

// What a pick must select, and the name and kind it sets from the entry.
struct PickCase {
    const char* name;
    // Builds the map; returns the input the entry at `entry` must select.
    std::function<linegen::InputObject(host::gdal::MapBuilder&)> build;
    // Zero-based position in cmbLayers. The position is needed because two inputs can have the
    // same entry text.
    std::int16_t entry;
    // The two halves of the entry text, expected in sInputName and sInputKind after the pick.
    std::string inputName, inputKind;
    std::vector<std::string> xy;  // what list 0 then holds
};

void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

class EntryPick : public ::testing::TestWithParam<PickCase> {};

TEST_P(EntryPick, SelectsExactlyTheInputOfTheEntry) {
    DialogSession s;
    // The handle is kept from building the map, since the name alone cannot tell two inputs called
    // "Wells" apart.
    const linegen::InputObject expected = GetParam().build(s.map());
    frmQuorvane dlg;
    s.play(dlg, {Step::pick("cmbLayers", GetParam().entry)});

    EXPECT_TRUE(dlg.vInput == expected);
    EXPECT_EQ(dlg.sInputName, GetParam().inputName);
    EXPECT_EQ(dlg.sInputKind, GetParam().inputKind);
    // Shows that the fields were read from the selected input too, and not from a namesake.
    EXPECT_EQ(entries(dlg.cmbField(0)), GetParam().xy);
    EXPECT_TRUE(s.reports().empty());
}

// The two field sets share no name and differ in length, so the content of list 0 reveals which
// input was read. They live at namespace scope, which lets the lambdas below use them without a
// capture.
const auto kABCD =
    std::vector<test::FixtureField>{realField("A"), realField("B"), realField("C"), realField("D")};
const auto kPQRST = std::vector<test::FixtureField>{realField("P"), realField("Q"), realField("R"),
                                                    realField("S"), realField("T")};

// The explicit return type makes each builder yield an InputObject, whatever addTable or addLayer
// returns.
INSTANTIATE_TEST_SUITE_P(
    Maps, EntryPick,
    ::testing::Values(PickCase{"SecondOfTwoSameNamedTables",
                               [](auto& m) -> linegen::InputObject {
                                   // Both entries read "Wells : Table". A search by name that
                                   // stops at the first match would give A to D instead of P to T.
                                   m.addTable(memoryData(wkbNone, kABCD), 0, "Wells");
                                   return m.addTable(memoryData(wkbNone, kPQRST), 0, "Wells");
                               },
                               1,
                               "Wells",
                               "Table",
                               {"P", "Q", "R", "S", "T"}},
                      PickCase{"FirstOfTwoSameNamedTables",
                               [](auto& m) -> linegen::InputObject {
                                   // The handle is stored first because the second table has to be
                                   // added before the function returns.
                                   auto first = m.addTable(memoryData(wkbNone, kABCD), 0, "Wells");
                                   m.addTable(memoryData(wkbNone, kPQRST), 0, "Wells");
                                   return first;
                               },
                               0,
                               "Wells",
                               "Table",
                               {"A", "B", "C", "D"}},
                      PickCase{"SecondOfTwoSameNamedLayersInAGroup",
                               [](auto& m) -> linegen::InputObject {
                                   // The two layers have the same name and kind although one sits
                                   // in a group. Entry 1 has to lead to the grouped one with P to
                                   // T.
                                   m.addLayer(memoryData(wkbPoint, kABCD), 0, "Stations");
                                   return m.addLayer(memoryData(wkbPoint, kPQRST), 0, "Stations",
                                                     m.addGroup("Survey"));
                               },
                               1,
                               "Stations",
                               "Shapefile",
                               {"[Shape]", "P", "Q", "R", "S", "T"}},
                      PickCase{"LayerNamedLikeATable",
                               [](auto& m) -> linegen::InputObject {
                                   // Here the names are equal and only the kind differs, so the
                                   // name without the kind would not identify the layer.
                                   m.addTable(memoryData(wkbNone, kABCD), 0, "Wells");
                                   return m.addLayer(memoryData(wkbPoint, kPQRST), 0, "Wells");
                               },
                               1,
                               "Wells",
                               "Shapefile",
                               {"[Shape]", "P", "Q", "R", "S", "T"}},
                      PickCase{"NameWithAColon",
                               [](auto& m) -> linegen::InputObject {
                                   // The entry reads "Site:North : Table". Splitting at the first
                                   // colon would give the name "Site".
                                   return m.addTable(memoryData(wkbNone, kABCD), 0, "Site:North");
                               },
                               0,
                               "Site:North",
                               "Table",
                               {"A", "B", "C", "D"}},
                      PickCase{"NameWithBlanksAround",
                               [](auto& m) -> linegen::InputObject {
                                   // The stored name is trimmed to "Pad", yet the layer is still
                                   // called " Pad ". The pick must therefore reach the layer
                                   // without comparing its name with the trimmed text.
                                   return m.addLayer(memoryData(wkbPoint, kABCD), 0, " Pad ");
                               },
                               0,
                               "Pad",
                               "Shapefile",
                               {"[Shape]", "A", "B", "C", "D"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
