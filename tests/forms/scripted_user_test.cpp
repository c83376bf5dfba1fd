#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "forms/controls.h"
#include "forms/file_dialog.h"
#include "forms/form.h"
#include "forms/runtime.h"
#include "forms/scripted/scripted_runtime.h"
#include "host/host_error.h"
#include "support/run_in_force.h"

namespace {

using forms::scripted::Event;
using forms::scripted::Outcome;
using forms::scripted::ScriptedRuntime;
using forms::scripted::Step;

// A small dialog whose handlers write down what they were called with and what they saw.
class TestForm : public forms::Form {
public:
    TestForm() : Form("frmTest") {
        SetCaption("Test");
        lblList.SetCaption("List");
        fraBox.SetCaption("Box");
        optA.SetCaption("A");
        optB.SetCaption("B");
        cdlgPath.SetDialogTitle("Pick Output");
        cdlgPath.SetFilter("Shape (*.shp)|*.shp");
        cmdAct.SetCaption("Act");

        cmbList.onClick = [this] { log("cmbList_Click " + std::to_string(cmbList.ListIndex())); };
        cmbRole.setOnClick([this](std::int16_t index) {
            log("cmbRole_Click " + std::to_string(index) + " " + cmbRole(index).Text());
        });
        optB.onClick = [this] {
            log(std::string("optB_Click ") + (optB.Value() ? "set" : "unset"));
        };
        txtPath.onKeyPress = [this](std::int16_t& key) {
            log("txtPath_KeyPress " + std::to_string(key));
        };
        cmdAct.onClick = [this] {
            log("cmdAct_Click");
            if (act) act(*this);
            log("cmdAct_Click done");
        };
    }

    void log(std::string call) { calls.push_back(std::move(call)); }

    forms::Label lblList{*this, "lblList"};
    forms::ComboBox cmbList{*this, "cmbList"};
    forms::Frame fraBox{*this, "fraBox"};
    forms::OptionButton optA{fraBox, "optA"};
    forms::OptionButton optB{fraBox, "optB"};
    forms::ControlArray<forms::ComboBox> cmbRole{fraBox, "cmbRole", 2};
    forms::TextBox txtPath{*this, "txtPath"};
    forms::FileDialog cdlgPath{*this, "cdlgPath"};
    forms::CommandButton cmdAct{*this, "cmdAct"};

    std::vector<std::string> calls;
    std::function<void(TestForm&)> act;       // what cmdAct's click does
    std::function<void(TestForm&)> onLoaded;  // extra work at load
    bool refuseUserClose = false;

protected:
    void onLoad() override {
        log("load");
        cmbList.AddItem("alpha");
        cmbList.AddItem("beta");
        for (std::int16_t i = 0; i < cmbRole.Count(); ++i) {
            cmbRole(i).AddItem("x");
            cmbRole(i).AddItem("y");
        }
        if (onLoaded) onLoaded(*this);
    }
    void onQueryUnload(std::int16_t& cancel, int reason) override {
        log("query " + std::to_string(reason));
        if (reason == forms::kUnloadFromControlMenu && refuseUserClose) cancel = -1;
    }
    void onUnload() override { log("unload"); }
};

class ScriptedUserTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedRuntime> rt = std::make_shared<ScriptedRuntime>();
    test::RunInForce run{nullptr, rt};

    // Plays the steps on the form; the last step unloads it unless the test says otherwise.
    void play(std::initializer_list<Step> steps) {
        rt->add(steps);
        form.Show();
    }

    TestForm form;
};

TEST_F(ScriptedUserTest, UserActionsSetThePropertyThenRunTheHandler) {
    form.act = [](TestForm& f) { f.Unload(); };
    play({Step::pick("cmbList", 1), Step::pickText({"cmbRole", 1}, "y"),
          Step::keyPress("txtPath", 97), Step::click("optB"), Step::click("cmdAct")});

    const std::vector<std::string> expected = {"load",
                                               "cmbList_Click 1",
                                               "cmbRole_Click 1 y",
                                               "txtPath_KeyPress 97",
                                               "optB_Click set",
                                               "cmdAct_Click",
                                               "query 1",
                                               "unload",
                                               "cmdAct_Click done"};
    EXPECT_EQ(form.calls, expected);
    EXPECT_EQ(rt->outcome().kind, Outcome::Kind::Unloaded);
    EXPECT_FALSE(form.Loaded());
    EXPECT_EQ(form.txtPath.Text(), "a");
}

TEST_F(ScriptedUserTest, PropertiesSetInCodeRunNoHandler) {
    form.act = [](TestForm& f) {
        f.cmbList.SetListIndex(0);
        f.cmbRole(0).SetListIndex(1);
        f.optB.SetValue(true);
        f.txtPath.SetText("x");
        f.Unload();
    };
    play({Step::click("cmdAct")});

    const std::vector<std::string> expected = {"load", "cmdAct_Click", "query 1", "unload",
                                               "cmdAct_Click done"};
    EXPECT_EQ(form.calls, expected);
}

TEST_F(ScriptedUserTest, RefusedStepEndsTheShowWithoutRunningItsHandler) {
    struct Case {
        const char* name;
        std::function<void(TestForm&)> prepare;
        Step step;
        Outcome::Kind kind;
        std::string reason;
    };
    const Case cases[] = {
        {"disabled", [](TestForm& f) { f.cmdAct.SetEnabled(false); }, Step::click("cmdAct"),
         Outcome::Kind::Refused, "cmdAct is disabled"},
        {"hidden", [](TestForm& f) { f.txtPath.SetVisible(false); }, Step::keyPress("txtPath", 13),
         Outcome::Kind::Refused, "txtPath is not visible"},
        {"in disabled frame", [](TestForm& f) { f.fraBox.SetEnabled(false); },
         Step::pick({"cmbRole", 0}, 0), Outcome::Kind::Refused,
         "cmbRole(0) is inside fraBox, which is disabled"},
        {"no such control", nullptr, Step::click({"cmbRole", 2}), Outcome::Kind::Refused,
         "no control cmbRole(2) on frmTest"},
        {"array without index", nullptr, Step::click("cmbRole"), Outcome::Kind::Refused,
         "no control cmbRole on frmTest"},
        {"no such entry", nullptr, Step::pick("cmbList", 2), Outcome::Kind::Refused,
         "cmbList has no entry 2 (it holds 2)"},
        {"no such text", nullptr, Step::pickText("cmbList", "Alpha"), Outcome::Kind::Refused,
         "cmbList has no entry \"Alpha\""},
        {"click on a list", nullptr, Step::click("cmbList"), Outcome::Kind::Refused,
         "cmbList is a drop-down list; a step picks one of its entries"},
        {"key outside a text box", nullptr, Step::keyPress("cmdAct", 13), Outcome::Kind::Refused,
         "cmdAct is no text box"},
        {"chooser component", nullptr, Step::click("cdlgPath"), Outcome::Kind::Refused,
         "cdlgPath is not visible"},
        {"answer without a box", nullptr, Step::answer(forms::kAnswerYes), Outcome::Kind::Ended,
         "no message box is shown"},
        {"choice without a chooser", nullptr, Step::choose("/a.shp"), Outcome::Kind::Ended,
         "no file chooser is shown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestForm f;
        f.onLoaded = c.prepare;
        auto runtime = std::make_shared<ScriptedRuntime>(
            std::vector<Step>{Step::pick("cmbList", 0), c.step, Step::click("cmdAct")});
        test::RunInForce inForce{nullptr, runtime};
        f.Show();

        const Outcome& outcome = runtime->outcome();
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.step, 2u);
        EXPECT_EQ(outcome.reason, c.reason);
        EXPECT_EQ(outcome.form, "frmTest");
        const std::vector<std::string> expected = {"load", "cmbList_Click 0"};
        EXPECT_EQ(f.calls, expected);
        EXPECT_TRUE(f.Loaded());
        EXPECT_EQ(runtime->stepsLeft(), 0u) << "the rest of the script is dropped";
    }
}

TEST_F(ScriptedUserTest, CloseCommandAsksTheCloseQueryWithReasonZero) {
    for (const bool refuse : {true, false}) {
        SCOPED_TRACE(refuse ? "refused" : "let through");
        TestForm f;
        f.refuseUserClose = refuse;
        auto runtime = std::make_shared<ScriptedRuntime>(std::vector<Step>{Step::close()});
        test::RunInForce inForce{nullptr, runtime};
        f.Show();

        std::vector<std::string> expected = {"load", "query 0"};
        if (!refuse) expected.push_back("unload");
        EXPECT_EQ(f.calls, expected);
        EXPECT_EQ(f.Loaded(), refuse);
        EXPECT_EQ(runtime->outcome().kind,
                  refuse ? Outcome::Kind::StepsExhausted : Outcome::Kind::Unloaded);
    }
}

TEST_F(ScriptedUserTest, UnloadFromCodeEndsTheShowAndLeavesLaterSteps) {
    form.act = [](TestForm& f) { f.Unload(); };
    play({Step::click("cmdAct"), Step::click("cmdAct")});

    EXPECT_EQ(rt->outcome().kind, Outcome::Kind::Unloaded);
    EXPECT_EQ(rt->stepsLeft(), 1u);
    EXPECT_EQ(std::count(form.calls.begin(), form.calls.end(), "cmdAct_Click"), 1);
}

TEST_F(ScriptedUserTest, BoxOrChooserThatTheScriptDoesNotAnswerEndsTheShow) {
    struct Case {
        const char* name;
        std::function<void()> ask;
        std::vector<Step> answers;
        std::string reason;
    };
    const auto askQuit = [] {
        forms::runtime().MsgBox("Exit now?", forms::kYesNo | forms::kQuestionIcon, "Quit?");
    };
    const Case cases[] = {
        {"nothing queued", askQuit, {}, "no answer for message box \"Quit?\": Exit now?"},
        {"a user step next",
         askQuit,
         {Step::click("cmdAct")},
         "no answer for message box \"Quit?\": Exit now?"},
        {"another title expected",
         askQuit,
         {Step::answer(forms::kAnswerYes, "Add Layer?")},
         "message box \"Quit?\" where the script expects \"Add Layer?\": Exit now?"},
        {"answer without its button",
         askQuit,
         {Step::answer(forms::kAnswerOk)},
         "OK is no button of message box \"Quit?\" (YesNo+Question)"},
        {"prompt on several lines",
         [] { forms::runtime().MsgBox("a\r\nb", forms::kOkOnly, "T"); },
         {},
         "no answer for message box \"T\": a\\r\\nb"},
        {"chooser",
         [] {
             forms::runtime().ChooseFile({"Pick Output", "", ""});
         },
         {},
         "no answer for file chooser \"Pick Output\""},
        {"chooser for a box",
         [] {
             forms::runtime().ChooseFile({"Pick Output", "", ""});
         },
         {Step::answer(forms::kAnswerYes)},
         "no answer for file chooser \"Pick Output\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestForm f;
        f.act = [&](TestForm&) { c.ask(); };
        std::vector<Step> steps = {Step::click("cmdAct")};
        steps.insert(steps.end(), c.answers.begin(), c.answers.end());
        auto runtime = std::make_shared<ScriptedRuntime>(steps);
        test::RunInForce inForce{nullptr, runtime};
        f.Show();

        EXPECT_EQ(runtime->outcome().kind, Outcome::Kind::Ended);
        EXPECT_EQ(runtime->outcome().reason, c.reason);
        EXPECT_EQ(runtime->outcome().step, 1u);
        EXPECT_EQ(f.calls.back(), "cmdAct_Click") << "the handler must not go on";
        EXPECT_TRUE(f.Loaded()) << "nothing is unloaded";
        ASSERT_GE(runtime->transcript().size(), 2u);
        const Event& asked = runtime->transcript()[runtime->transcript().size() - 2];
        EXPECT_FALSE(asked.answered);
    }
}

TEST_F(ScriptedUserTest, AnswersAreTakenInTheOrderTheyStand) {
    std::vector<int> answers;
    std::vector<std::string> names;
    form.act = [&](TestForm& f) {
        answers.push_back(forms::runtime().MsgBox("First?", forms::kYesNo, "One"));
        f.cdlgPath.ShowSave();
        names.push_back(f.cdlgPath.FileName());
        answers.push_back(forms::runtime().MsgBox("Second?", forms::kYesNo, "Two"));
        f.cdlgPath.ShowSave();
        names.push_back(f.cdlgPath.FileName());
        f.Unload();
    };
    play({Step::click("cmdAct"), Step::answer(forms::kAnswerNo, "One"), Step::choose("/out/a.shp"),
          Step::answer(forms::kAnswerYes), Step::cancelChooser("Pick Output")});

    EXPECT_EQ(answers, (std::vector<int>{forms::kAnswerNo, forms::kAnswerYes}));
    EXPECT_EQ(names, (std::vector<std::string>{"/out/a.shp", "/out/a.shp"}))
        << "a cancel leaves the name as it was";
    EXPECT_EQ(rt->outcome().kind, Outcome::Kind::Unloaded);
    std::vector<std::string> chooserOpenedWith;
    for (const Event& e : rt->transcript()) {
        if (e.kind == Event::Kind::Chooser) chooserOpenedWith.push_back(e.fileName);
    }
    EXPECT_EQ(chooserOpenedWith, (std::vector<std::string>{"", "/out/a.shp"}));
}

TEST_F(ScriptedUserTest, TranscriptPrintsOneLinePerEvent) {
    form.act = [](TestForm& f) {
        forms::runtime().SetMousePointer(forms::kPointerHourglass);
        forms::runtime().SetMousePointer(forms::kPointerDefault);
        forms::runtime().Beep();
        forms::runtime().MsgBox("Add new shapefile to the map as a layer?",
                                forms::kYesNo | forms::kQuestionIcon, "Add Layer?");
        f.cdlgPath.ShowSave();
        f.cdlgPath.ShowSave();
        auto viewer = forms::runtime().CreateErrorViewer();
        viewer->SetReportText("Record\r\n\tcmdAct_Click \"x\"");
        viewer->Show(true);
        forms::runtime().MsgBox("Completed!", forms::kOkOnly, "Quorvane");
    };
    play({Step::pick("cmbList", 1), Step::click("cmdAct"), Step::answer(forms::kAnswerYes),
          Step::choose("/out/a b.shp"), Step::cancelChooser()});

    std::ostringstream out;
    forms::scripted::print(out, rt->transcript());
    EXPECT_EQ(out.str(),
              "show frmTest\n"
              "> pick cmbList 1 \"beta\"\n"
              "> click cmdAct\n"
              "pointer 11 hourglass\n"
              "pointer 0 default\n"
              "beep\n"
              "msgbox \"Add Layer?\" \"Add new shapefile to the map as a layer?\" "
              "YesNo+Question -> Yes\n"
              "chooser \"Pick Output\" \"Shape (*.shp)|*.shp\" name \"\" -> \"/out/a b.shp\"\n"
              "chooser \"Pick Output\" \"Shape (*.shp)|*.shp\" name \"/out/a b.shp\" -> cancel\n"
              "report \"Record\\r\\n\\tcmdAct_Click \\\"x\\\"\"\n"
              "msgbox \"Quorvane\" \"Completed!\" OKOnly -> (no answer)\n"
              "end frmTest: script ended at step 2 (click cmdAct): no answer for message box "
              "\"Quorvane\": Completed!\n");
    EXPECT_EQ(rt->reports(), (std::vector<std::string>{"Record\r\n\tcmdAct_Click \"x\""}));
}

TEST_F(ScriptedUserTest, ErrorViewerEchoesReportsWithPlainLineEnds) {
    std::ostringstream echo;
    ScriptedRuntime runtime({}, &echo);
    auto viewer = runtime.CreateErrorViewer();
    viewer->SetReportText("Record\r\n\r\n\tform_load ");
    viewer->Show(true);
    EXPECT_EQ(echo.str(), "Record\n\n\tform_load \n");
}

TEST_F(ScriptedUserTest, FailedLoadPassesOnAndTheNextShowLoadsAgain) {
    form.onLoaded = [](TestForm&) { throw host::HostError(91, "src", "no map"); };
    try {
        play({});
        FAIL() << "the load's failure must reach the caller";
    } catch (const host::HostError& e) {
        EXPECT_EQ(e.number(), 91);
        EXPECT_EQ(e.description(), "no map");
    }
    EXPECT_EQ(rt->outcome().kind, Outcome::Kind::LoadFailed);
    EXPECT_FALSE(form.Loaded());

    form.onLoaded = nullptr;
    play({Step::close()});
    EXPECT_EQ(std::count(form.calls.begin(), form.calls.end(), "load"), 2);
    EXPECT_EQ(rt->outcome().kind, Outcome::Kind::Unloaded);
}

TEST_F(ScriptedUserTest, EveryLoadStartsFromTheDesignState) {
    form.act = [](TestForm& f) {
        f.txtPath.SetText("/out/a.shp");
        f.lblList.SetCaption("changed");
        f.cmdAct.SetEnabled(false);
        f.optA.SetValue(true);
        f.Unload();
    };
    play({Step::pick("cmbList", 1), Step::click("cmdAct")});
    ASSERT_EQ(rt->outcome().kind, Outcome::Kind::Unloaded);
    EXPECT_EQ(form.txtPath.Text(), "/out/a.shp") << "unloaded controls keep their last state";

    play({Step::close()});
    EXPECT_EQ(form.cmbList.ListCount(), 2) << "the load's entries, not twice as many";
    EXPECT_EQ(form.cmbList.ListIndex(), -1);
    EXPECT_EQ(form.txtPath.Text(), "");
    EXPECT_EQ(form.lblList.Caption(), "List");
    EXPECT_TRUE(form.cmdAct.Enabled());
    EXPECT_FALSE(form.optA.Value());
}

TEST_F(ScriptedUserTest, ShowWithinAShowHandsItsEndToTheOuterOne) {
    struct Inner : forms::Form {
        Inner() : Form("frmInner") {
            cmdOK.onClick = [this] { Unload(); };
        }
        forms::CommandButton cmdOK{*this, "cmdOK"};
    } inner;

    form.act = [&](TestForm&) { inner.Show(); };
    play({Step::click("cmdAct"), Step::click("cmdOK"), Step::click("cmdAct")});
    EXPECT_EQ(rt->outcome().kind, Outcome::Kind::StepsExhausted);
    EXPECT_EQ(rt->outcome().form, "frmInner");
    EXPECT_EQ(rt->outcome().step, 0u);
    EXPECT_EQ(std::count(form.calls.begin(), form.calls.end(), "cmdAct_Click done"), 1)
        << "the second click's inner show found no steps, so its handler must not go on";
    EXPECT_EQ(form.calls.back(), "cmdAct_Click");
}

TEST(DefaultRuntime, RecordsButAnswersNothing) {
    test::RunInForce run;  // a context of no runtime
    EXPECT_NE(dynamic_cast<ScriptedRuntime*>(&forms::runtime()), nullptr);
    try {
        forms::runtime().MsgBox("Exit now?", forms::kYesNo, "Quit?");
        FAIL() << "an unanswered box must end the script";
    } catch (const forms::ScriptEnded& e) {
        EXPECT_EQ(e.reason, "no answer for message box \"Quit?\": Exit now?");
    }
}

}  // namespace
