/*
 * Checks the form controls without a window: how they are enumerated and found, which error
 * numbers wrong use raises, and how lists, option buttons, text boxes, choosers and pictures keep
 * their state. Most tests build a Sample form, act on its controls in code and read the state
 * back. Changes made in code reach a change listener, while keyboard input comes in through
 * userKeyPress. Only the chooser test needs a run time in force, and it uses a scripted one that
 * answers from a list of steps.
 */
#include "forms/controls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/file_dialog.h"
#include "forms/form.h"
#include "forms/picture.h"
#include "forms/runtime.h"
#include "forms/scripted/scripted_runtime.h"
#include "host/host_error.h"
#include "support/run_in_force.h"

namespace {

using forms::scripted::ScriptedRuntime;
using forms::scripted::Step;

// The controls enrol with the owner given to their constructor, so the order of these members is
// the order of enumeration that the first test expects. A frame must stand before the buttons
// built inside it.
struct Sample : forms::Form {
    Sample() : Form("frmSample") {}

    forms::OptionButton optTop{*this, "optTop"};
    forms::Frame fraOne{*this, "fraOne"};
    forms::OptionButton optOne{fraOne, "optOne"};
    forms::OptionButton optTwo{fraOne, "optTwo"};
    forms::Frame fraOther{*this, "fraOther"};
    forms::OptionButton optOther{fraOther, "optOther"};
    // Two elements with the indexes 0 and 1, shown as cmbRole(0) and cmbRole(1).
    forms::ControlArray<forms::ComboBox> cmbRole{fraOther, "cmbRole", 2};
    forms::TextBox txtPath{*this, "txtPath"};
    forms::FileDialog cdlgPath{*this, "cdlgPath"};
    forms::PictureBox picIcon{*this, "picIcon"};
};

std::vector<std::string> namesOf(const std::vector<forms::Control*>& controls) {
    std::vector<std::string> names;
    for (const forms::Control* c : controls) names.push_back(c->displayName());
    return names;
}

TEST(Controls, EnumeratedInTheOrderOfCreationAndFoundByNameAndIndex) {
    Sample f;
    EXPECT_EQ(
        namesOf(f.Controls()),
        (std::vector<std::string>{"optTop", "fraOne", "optOne", "optTwo", "fraOther", "optOther",
                                  "cmbRole(0)", "cmbRole(1)", "txtPath", "cdlgPath", "picIcon"}));
    // A frame lists only what lies inside it, while the form above lists nested controls as well.
    EXPECT_EQ(namesOf(f.fraOther.Controls()),
              (std::vector<std::string>{"optOther", "cmbRole(0)", "cmbRole(1)"}));
    EXPECT_EQ(f.findControl("cmbRole", 1), &f.cmbRole(1));
    // An array element is not found by its bare name, and the search is case-sensitive, as the
    // next line shows.
    EXPECT_EQ(f.findControl("cmbRole"), nullptr);
    EXPECT_EQ(f.findControl("txtpath"), nullptr);
    EXPECT_EQ(f.cmbRole(1).Index(), 1);
    // -1 marks a control that belongs to no array.
    EXPECT_EQ(f.txtPath.Index(), -1);
}

TEST(Controls, InvalidUseFailsWithTheRunTimeErrorNumber) {
    struct Case {
        const char* name;
        std::function<void(Sample&)> act;
        std::int32_t number;
    };
    // The list in each case holds "x" and "y", so the valid entries are 0 and 1, and -1 as
    // ListIndex means no choice. That is why 2 and -2 are the first values to fail. A picture 17
    // wide ends at pixel 16, and the colour numbers end at 15.
    const Case cases[] = {
        {"List past the end", [](Sample& f) { (void)f.cmbRole(0).List(2); }, 381},
        {"List(-1)", [](Sample& f) { (void)f.cmbRole(0).List(-1); }, 381},
        {"ListIndex past the end", [](Sample& f) { f.cmbRole(0).SetListIndex(2); }, 380},
        {"ListIndex below -1", [](Sample& f) { f.cmbRole(0).SetListIndex(-2); }, 380},
        {"AddItem past the end", [](Sample& f) { f.cmbRole(0).AddItem("z", 3); }, 5},
        {"array element missing", [](Sample& f) { (void)f.cmbRole(2); }, 340},
        {"chooser has no Enabled", [](Sample& f) { f.cdlgPath.SetEnabled(false); }, 438},
        {"negative size", [](Sample& f) { f.txtPath.Move(0, 0, -1, 10); }, 380},
        {"pixel outside", [](Sample&) { forms::Picture(17, 17).setPixel(17, 0, 0); }, 380},
        {"colour outside", [](Sample&) { forms::Picture(1, 1).setPixel(0, 0, 16); }, 380},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh form for each case, so what one case does cannot reach the next.
        Sample f;
        f.cmbRole(0).AddItem("x");
        f.cmbRole(0).AddItem("y");
        try {
            c.act(f);
            // Records the failure and lets the remaining cases run, where FAIL would end the test.
            ADD_FAILURE() << "no failure";
        } catch (const host::HostError& e) {
            EXPECT_EQ(e.number(), c.number);
        }
    }
}

TEST(Controls, ListKeepsItsChosenEntryAcrossInsertsAndForgetsItOnClear) {
    Sample f;
    forms::ComboBox& list = f.cmbRole(0);
    EXPECT_EQ(list.Text(), "");
    list.AddItem("b");
    list.AddItem("c");
    list.SetListIndex(1);
    // The insert before the chosen entry turns b, c into a, b, c, so the index moves from 1 to 2
    // while the text remains "c".
    list.AddItem("a", 0);
    EXPECT_EQ(list.ListIndex(), 2);
    EXPECT_EQ(list.Text(), "c");
    list.AddItem("d");
    EXPECT_EQ(list.Text(), "c");
    list.Clear();
    EXPECT_EQ(list.ListCount(), 0);
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(list.Text(), "");
}

TEST(Controls, OptionButtonsAreExclusiveWithinTheirContainerOnly) {
    Sample f;
    // Three containers take part: the form itself, fraOther and fraOne. Only the last two calls
    // share one, so only optOne loses its value.
    f.optTop.SetValue(true);
    f.optOther.SetValue(true);
    f.optOne.SetValue(true);
    f.optTwo.SetValue(true);
    EXPECT_FALSE(f.optOne.Value());
    EXPECT_TRUE(f.optTwo.Value());
    EXPECT_TRUE(f.optTop.Value());
    EXPECT_TRUE(f.optOther.Value());
    f.optTwo.SetValue(false);
    EXPECT_FALSE(f.optOne.Value()) << "unsetting one sets no other";
}

TEST(Controls, ChangesReachTheListenerButNoHandler) {
    Sample f;
    int clicks = 0;
    std::vector<std::pair<std::string, forms::Property>> heard;
    for (forms::Control* c : f.Controls()) {
        // Click handlers are attached to every control, so that a single one run by a change in
        // code would show in the count.
        c->onClick = [&clicks] { ++clicks; };
        c->setChangeListener([&heard](forms::Control& c, forms::Property p) {
            heard.emplace_back(c.displayName(), p);
        });
    }
    f.cmbRole(1).AddItem("x");
    f.cmbRole(1).SetListIndex(0);
    f.cmbRole(1).SetListIndex(0);
    f.optOne.SetValue(true);
    f.optTwo.SetValue(true);
    f.txtPath.SetText("a");
    f.txtPath.SetText("a");
    f.fraOne.SetEnabled(false);
    f.fraOne.SetEnabled(false);

    using P = forms::Property;
    // Repeating a value that is already set is not told, hence one entry each for ListIndex, Text
    // and Enabled. Setting optTwo gives two entries, first optOne losing its value and then optTwo
    // gaining it.
    const std::vector<std::pair<std::string, P>> expected = {
        {"cmbRole(1)", P::List}, {"cmbRole(1)", P::ListIndex}, {"optOne", P::Value},
        {"optOne", P::Value},    {"optTwo", P::Value},         {"txtPath", P::Text},
        {"fraOne", P::Enabled}};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(clicks, 0);
}

TEST(Controls, KeyPressEditsAnUnlockedBoxWithWhatTheHandlerLeaves) {
    struct Case {
        const char* name;
        std::string text;
        std::int16_t key;
        bool locked;
        std::int16_t handlerSets;  // -1: leaves the key alone
        std::string expected;
    };
    // Backspace removes a whole character: the é is two bytes in UTF-8 and both go. Key 0xE9 is
    // likewise stored as those two bytes. Tab and Enter reach the handler but leave the text
    // alone.
    const Case cases[] = {
        {"letter", "ab", 'c', false, -1, "abc"},
        {"backspace", "ab", 8, false, -1, "a"},
        {"backspace over a two-byte character", "a\xC3\xA9", 8, false, -1, "a"},
        {"non-ASCII character", "", 0xE9, false, -1, "\xC3\xA9"},
        {"tab", "ab", 9, false, -1, "ab"},
        {"enter", "ab", 13, false, -1, "ab"},
        {"locked", "ab", 'c', true, -1, "ab"},
        {"dropped by the handler", "ab", 'c', false, 0, "ab"},
        {"changed by the handler", "ab", 'c', false, 'X', "abX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sample f;
        f.txtPath.SetText(c.text);
        f.txtPath.SetLocked(c.locked);
        std::int16_t seen = -1;
        // The key comes by reference, so the handler can replace it, or drop it by setting 0.
        f.txtPath.onKeyPress = [&](std::int16_t& key) {
            seen = key;
            if (c.handlerSets >= 0) key = c.handlerSets;
        };
        f.txtPath.userKeyPress(c.key);
        EXPECT_EQ(seen, c.key) << "the handler runs for every key, locked or not";
        EXPECT_EQ(f.txtPath.Text(), c.expected);
    }
}

TEST(Controls, ChooserKeepsItsNameOnCancelAndFailsOnlyWhenAskedTo) {
    // The steps are used up in order, one for each ShowSave below.
    auto rt = std::make_shared<ScriptedRuntime>(std::vector<Step>{
        Step::choose("/out/a.shp"), Step::cancelChooser(), Step::cancelChooser()});
    test::RunInForce run{nullptr, rt};
    Sample f;
    f.cdlgPath.SetDialogTitle("Output Line Shapefile");
    f.cdlgPath.SetFilter("Shape (*.shp)|*.shp");

    EXPECT_TRUE(f.cdlgPath.ShowSave());
    EXPECT_EQ(f.cdlgPath.FileName(), "/out/a.shp");
    EXPECT_FALSE(f.cdlgPath.ShowSave()) << "a cancel is told";
    EXPECT_EQ(f.cdlgPath.FileName(), "/out/a.shp");
    // From here on a cancel raises an error instead of returning false; the name must survive that
    // too.
    f.cdlgPath.SetCancelError(true);
    try {
        f.cdlgPath.ShowSave();
        ADD_FAILURE() << "a cancel must fail when CancelError is set";
    } catch (const host::HostError& e) {
        EXPECT_EQ(e.number(), 32755);
    }
    EXPECT_EQ(f.cdlgPath.FileName(), "/out/a.shp");

    const auto& events = rt->transcript();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].title, "Output Line Shapefile");
    EXPECT_EQ(events[0].filter, "Shape (*.shp)|*.shp");
    // The second step was a cancel and supplied no name, so this one can only be the name kept
    // from the first choice.
    EXPECT_EQ(events[1].fileName, "/out/a.shp");
}

TEST(Controls, PicturesHaveTheirOwnHandlesAndPalettedPixels) {
    auto a = std::make_shared<forms::Picture>(17, 17, forms::Picture::kWhite);
    auto b = std::make_shared<forms::Picture>(17, 17);
    EXPECT_NE(a->Handle(), 0);
    EXPECT_NE(a->Handle(), b->Handle());
    // Handle 0 stands for a picture without content.
    EXPECT_EQ(forms::Picture().Handle(), 0);

    a->setPixel(0, 0, forms::Picture::kGreen);
    a->setPixel(16, 16, forms::Picture::kRed);
    // Colours read back as red, green and blue bytes, in that order from the top.
    EXPECT_EQ(a->rgb(0, 0), 0x00FF00u);
    EXPECT_EQ(a->rgb(16, 16), 0xFF0000u);
    EXPECT_EQ(a->rgb(1, 0), 0xFFFFFFu);
    // A picture made without a colour starts out black.
    EXPECT_EQ(b->rgb(5, 5), 0x000000u);

    Sample f;
    EXPECT_EQ(f.picIcon.Picture()->Handle(), 0);
    f.picIcon.SetPicture(a);
    EXPECT_EQ(f.picIcon.Picture()->Handle(), a->Handle());
    // Setting null leaves an empty picture rather than a null pointer, so callers can still ask
    // for its handle.
    f.picIcon.SetPicture(nullptr);
    EXPECT_EQ(f.picIcon.Picture()->Handle(), 0);
}

}  // namespace
