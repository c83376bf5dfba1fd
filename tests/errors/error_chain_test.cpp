/*
 * Checks how a failure climbs through nested procedures and ends as one report. Procedures A, B
 * and C fail on an empty reference at the bottom, the two inner ones raise, and the outermost
 * reports into a fake run time whose records the tests compare word for word. The
 * already-formatted flag and the viewer live in module state shared by the handlers, so the
 * fixture starts a fresh context for each test. Further tests call the handler directly, and the
 * last ones check the STEP marker, through reported line numbers and by running a compiler.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "errors/error_handling.h"
#include "errors/procedure.h"
#include "forms/runtime.h"
#include "host/geometry.h"
#include "host/host_error.h"
#include "host/ref.h"
#include "support/run_in_force.h"
#include "support/temp_dir.h"

namespace {

struct Box {
    std::string prompt, title;
    int style;
};

// Records what the chain asks of the forms run time.
class FakeRuntime : public forms::Runtime {
public:
    // Texts and visibility calls go into separate lists, so a test can count reports and calls to
    // Show independently.
    struct Viewer : forms::IErrorViewer {
        std::vector<std::string> texts;
        std::vector<bool> shows;
        void SetReportText(const std::string& t) override { texts.push_back(t); }
        void Show(bool v) override { shows.push_back(v); }
    };
    // Answers OK at once, so no test waits for a person. The parameters arrive as prompt, style,
    // title, while Box holds prompt, title, style, hence the changed order below.
    int MsgBox(const std::string& p, int s, const std::string& t) override {
        boxes.push_back({p, t, s});
        return forms::kAnswerOk;
    }
    void Beep() override { ++beeps; }
    void SetMousePointer(int) override {}
    int MousePointer() const override { return 0; }
    // Hands out the same viewer on each call, so only the counter shows whether the chain asked
    // once or again.
    std::shared_ptr<forms::IErrorViewer> CreateErrorViewer() override {
        ++viewersCreated;
        return viewer;
    }
    std::optional<std::string> ChooseFile(const forms::FileChooserRequest&) override { return {}; }
    void ShowModal(forms::Form&) override {}

    std::vector<Box> boxes;
    int beeps = 0;
    int viewersCreated = 0;
    std::shared_ptr<Viewer> viewer = std::make_shared<Viewer>();
};

class ErrorChainTest : public ::testing::Test {
protected:
    // Each test's context starts the chain afresh: no viewer yet, no flag.
    std::shared_ptr<FakeRuntime> rt = std::make_shared<FakeRuntime>();
    // Declared after rt because it is initialised from it, and members are built in the order of
    // their declaration.
    test::RunInForce run{nullptr, rt};
};

// Splits at CR LF and keeps empty lines. What follows the last separator is pushed too, so a text
// ending in two separators yields two empty strings at the end, and an empty text yields one.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2)
        lines.push_back(text.substr(start, pos - start));
    lines.push_back(text.substr(start));
    return lines;
}

// Filled in by the procedures as they run, so they hold real line numbers only after A has been
// called.
int lineOfCFailure = 0, lineOfBCall = 0, lineOfACall = 0;

void C() {
    errors::Procedure here("C ", "src/c.cpp", errors::Raise);
    here.run([&] {
        host::Ref<host::IPoint> nothing;
        // The next source line must be the marked statement, since the expected number is this
        // line plus one. Anything put between the two, even a comment, makes the expected report
        // wrong. The same holds wherever __LINE__ is used below.
        lineOfCFailure = __LINE__ + 1;
        STEP nothing->X();
    });
}

void B() {
    errors::Procedure here("B ", "src/b.cpp", errors::Raise);
    here.run([&] {
        lineOfBCall = __LINE__ + 1;
        STEP C();
    });
}

// The result is set to true before B is called and to false after it. A return of true therefore
// shows both that the failure skipped the last step and that the value assigned earlier survived.
bool A() {
    bool result = false;
    // Report ends the chain here: run returns normally after the failure, whereas the Raise of B
    // and C passes it on to the caller.
    errors::Procedure here("A ", "src/a.cpp", errors::Report);
    here.run([&] {
        STEP result = true;
        lineOfACall = __LINE__ + 1;
        STEP B();
        STEP result = false;  // never reached
    });
    return result;
}

TEST_F(ErrorChainTest, ChainOfRaisesReportsEveryLocationOutermostFirst) {
    EXPECT_TRUE(A()) << "a reporting procedure returns what its result holds at the failure";
    ASSERT_EQ(rt->viewer->texts.size(), 1u);
    const auto lines = splitLines(rt->viewer->texts[0]);
    const std::string d = lines.size() > 9 ? lines[9].substr(1) : "";
    const std::vector<std::string> expected = {
        "Record Call Stack Sequence - Bottom line is error line.",
        "",
        "\tA src/a.cpp Line : " + std::to_string(lineOfACall),
        "\tB src/b.cpp Line : " + std::to_string(lineOfBCall),
        "\tC src/c.cpp Line : " + std::to_string(lineOfCFailure),
        "",
        "Error Number ",
        "\t91",
        "Description",
        "\t" + d,
        "",
        "",
    };
    EXPECT_EQ(lines, expected);
    // The text d was taken from the report itself, so the comparison above proves nothing about
    // its wording; this does.
    EXPECT_NE(d.find("not set"), std::string::npos) << d;
    EXPECT_EQ(rt->viewer->shows, std::vector<bool>{true});
    EXPECT_FALSE(ErrorHandling::moduleState().bAlreadyFormatted) << "a report resets the flag";
    EXPECT_EQ(rt->beeps, 0) << "mode 4 neither beeps nor shows a box";
    EXPECT_TRUE(rt->boxes.empty());
}

TEST_F(ErrorChainTest, ViewerIsCreatedOnceAndReused) {
    A();
    A();
    EXPECT_EQ(rt->viewersCreated, 1);
    ASSERT_EQ(rt->viewer->texts.size(), 2u);
    EXPECT_EQ(rt->viewer->texts[0], rt->viewer->texts[1])
        << "the flag was reset, so the second failure is formatted again";
}

// Uses no fixture, since nothing fails or is reported here. Without a line number the location
// keeps its trailing blank.
TEST(LineText, ZeroGivesNoLinePart) {
    EXPECT_EQ(ErrorHandling::GetTheLineText(0), "");
    EXPECT_EQ(ErrorHandling::GetTheLineText(12), "Line : 12");
    errors::Procedure here("P ", "src/p.cpp", errors::Raise);
    EXPECT_EQ(here.location(), "P src/p.cpp ");
}

TEST_F(ErrorChainTest, RaiseFormatsOnceAndKeepsNumberAndSource) {
    try {
        // False as first argument makes the handler throw instead of report. The flag is still
        // clear, so the bare description "d" is built into the full text and the flag is set.
        ErrorHandling::HandleTheError(false, "X src/x.cpp Line : 3", -2147467259, "The.Source", "d",
                                      4, 0, 0, 0, 0);
        FAIL() << "a raise must throw";
    } catch (const host::HostError& e) {
        EXPECT_EQ(e.number(), -2147467259);
        EXPECT_EQ(e.source(), "The.Source");
        EXPECT_EQ(e.description(),
                  "\tX src/x.cpp Line : 3\r\n\r\nError Number \r\n\t-2147467259\r\nDescription"
                  "\r\n\td\r\n\r\n");
        EXPECT_TRUE(ErrorHandling::moduleState().bAlreadyFormatted);
        // The next raiser adds its line only.
        try {
            // With the flag now set, the handler puts its own location line in front and leaves
            // the rest alone. That is how the outermost procedure ends up first in the report.
            ErrorHandling::HandleTheError(false, "Y src/y.cpp Line : 9", e.number(), e.source(),
                                          e.description(), 4, 0, 0, 0, 0);
        } catch (const host::HostError& outer) {
            EXPECT_EQ(outer.description(), "\tY src/y.cpp Line : 9\r\n" + e.description());
            EXPECT_EQ(outer.source(), "The.Source");
        }
    }
}

TEST_F(ErrorChainTest, ModesOtherThanFourBeepAndShowTheBox) {
    for (int mode : {0, 2, 3}) {
        // One fake serves all three modes, so its records are cleared for each; otherwise the
        // counts of one would add up.
        rt->boxes.clear();
        rt->beeps = 0;
        ErrorHandling::HandleTheError(true, "P src/p.cpp Line : 1", 13, "s", "Type mismatch", mode,
                                      0, 0, 0, 0);
        EXPECT_EQ(rt->beeps, 1) << mode;
        ASSERT_EQ(rt->boxes.size(), 1u) << mode;
        EXPECT_EQ(rt->boxes[0].title, "Unexpected Program Error");
        // 48 asks for the warning icon with a lone OK button.
        EXPECT_EQ(rt->boxes[0].style, 48);
        EXPECT_EQ(rt->boxes[0].prompt,
                  "An error has occured in the application.   Record the call stack sequence\r\n"
                  "and the description of the error.\r\n\r\nError Call Stack Sequence \r\n"
                  "\tP src/p.cpp Line : 1\r\n\r\nError Number \r\n\t13\r\nDescription\r\n"
                  "\tType mismatch\r\n\r\n");
    }
    EXPECT_TRUE(rt->viewer->texts.empty());
}

TEST_F(ErrorChainTest, StaleFlagLeavesTheNextDescriptionUnformatted) {
    // Set by hand, as a raise that was never reported would leave it. The handler then takes "raw"
    // for a finished text, so error number 5 appears nowhere in the report.
    ErrorHandling::moduleState().bAlreadyFormatted = true;
    ErrorHandling::HandleTheError(true, "P src/p.cpp ", 5, "s", "raw", 4, 0, 0, 0, 0);
    ASSERT_EQ(rt->viewer->texts.size(), 1u);
    EXPECT_EQ(
        rt->viewer->texts[0],
        "Record Call Stack Sequence - Bottom line is error line.\r\n\r\n\tP src/p.cpp \r\nraw");
}

TEST_F(ErrorChainTest, ScriptEndingPassesThroughHandlersUntouched) {
    errors::Procedure here("R ", "src/r.cpp", errors::Report);
    // The exception must come out as the same type. A reporting procedure that absorbed it would
    // let the program carry on after its script had ended.
    EXPECT_THROW(here.run([&] { throw forms::ScriptEnded{"no answer"}; }), forms::ScriptEnded);
    EXPECT_TRUE(rt->viewer->texts.empty());
}

int lineOfDeclaration = 0, lineOfExpression = 0, lineOfIf = 0, lineInBracedIf = 0, lineOfBlock = 0;

// Marks one statement of each kind; the one numbered `failAt` fails with 91, and `ran` collects
// what ran, in order.
void Marked(int failAt, bool guard, std::vector<std::string>& ran) {
    errors::Procedure here("Marked ", "src/marked.cpp", errors::Report);
    // Logs before it fails, so the name of the failing statement is the last entry in ran.
    const auto step = [&](int k, const char* what) {
        ran.push_back(what);
        if (k == failAt) host::Ref<host::IPoint>()->X();
    };
    here.run([&] {
        lineOfDeclaration = __LINE__ + 1;
        STEP const int declared = (step(1, "declaration"), 1);
        lineOfExpression = __LINE__ + 1;
        STEP step(2, "expression");
        // The marker covers the if together with its else. With guard false, step 3 never runs and
        // the else branch logs instead.
        lineOfIf = __LINE__ + 1;
        STEP if (guard) step(3, "if");
        else ran.push_back("else");
        if (guard) {
            lineInBracedIf = __LINE__ + 1;
            STEP step(4, "braced if");
        }
        // The block's step number is declared + 4, that is 1 + 4 = 5, which also shows that a
        // marked declaration stays visible to the statements after it.
        lineOfBlock = __LINE__ + 1;
        STEP { step(declared + 4, "block"); }
        ran.push_back("end");
    });
}

TEST_F(ErrorChainTest, StepMarksEachKindOfStatementAndItsGuardSkipsItWhole) {
    struct Case {
        int failAt;
        bool guard;
        // A pointer, because the line variables are still zero when the table is built and are set
        // only while Marked runs.
        const int* line;  // nullptr: no failure
        std::vector<std::string> ran;
    };
    const std::vector<Case> cases = {
        {1, true, &lineOfDeclaration, {"declaration"}},
        {2, true, &lineOfExpression, {"declaration", "expression"}},
        {3, true, &lineOfIf, {"declaration", "expression", "if"}},
        {4, true, &lineInBracedIf, {"declaration", "expression", "if", "braced if"}},
        {5, true, &lineOfBlock, {"declaration", "expression", "if", "braced if", "block"}},
        {3, false, nullptr, {"declaration", "expression", "else", "block", "end"}},
        {4, false, nullptr, {"declaration", "expression", "else", "block", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("fail at " + std::to_string(c.failAt) + (c.guard ? ", guard" : ", no guard"));
        rt->viewer->texts.clear();
        // Forgetting the kept viewer makes the next report ask the run time again. The fake
        // returns the same object, so its texts are cleared as well.
        ErrorHandling::moduleState().pErrorViewer = nullptr;
        std::vector<std::string> ran;
        Marked(c.failAt, c.guard, ran);
        EXPECT_EQ(ran, c.ran);
        if (!c.line) {
            EXPECT_TRUE(rt->viewer->texts.empty());
            continue;
        }
        ASSERT_EQ(rt->viewer->texts.size(), 1u);
        const auto lines = splitLines(rt->viewer->texts[0]);
        ASSERT_GT(lines.size(), 2u);
        EXPECT_EQ(lines[2], "\tMarked src/marked.cpp Line : " + std::to_string(*c.line));
    }
}

// The marker alone as the body of an unbraced if, else or loop would leave the statement after
// it unguarded; such code must not compile. The braced form of each must.
TEST(StepMarker, AsTheWholeBodyOfAnUnbracedStatementDoesNotCompile) {
    const char* cxx = std::getenv("CXX");
    // An unset or empty CXX falls back to c++.
    const std::string compiler = cxx && *cxx ? cxx : "c++";
    const test::TempDir dir;
    // Wraps the body in a procedure's run, has the compiler check the syntax only, and returns
    // whether it exited with 0. Both output streams go to the log, which is read back into output.
    const auto compiles = [&](const std::string& name, const std::string& body,
                              std::string& output) {
        const std::string source = dir.file(name + ".cpp"), log = dir.file(name + ".log");
        test::writeFile(source,
                        "#include \"errors/procedure.h\"\nvoid f();\n"
                        "void g(bool x) {\n"
                        "    errors::Procedure here(\"g \", \"g.cpp\", errors::Report);\n"
                        "    here.run([&] {\n        " +
                            body + "\n    });\n}\n");
        const std::string command = compiler + " -std=c++20 -fsyntax-only -I\"" +
                                    QUORVANE_SOURCE_DIR + "/src\" \"" + source + "\" > \"" + log +
                                    "\" 2>&1";
        const int status = std::system(command.c_str());
        // The caller passes the same string each time, so text of an earlier run must go first.
        output.clear();
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) output += line + "\n";
        return status == 0;
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"if", "if (x) STEP f();"},
        {"else", "if (x) {} else STEP f();"},
        {"for", "for (int i = 0; i < 2; ++i) STEP f();"},
        {"while", "while (x) STEP f();"},
    };
    std::string output;
    // The braced form is the control. If even that fails to compile, rejections below would prove
    // nothing about the marker, so the test is skipped.
    if (!compiles("braced", "STEP int a = 1;\n        if (x) { STEP f(); }\n        (void)a;",
                  output))
        GTEST_SKIP() << compiler << " cannot compile the braced form here:\n" << output;
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(compiles(name, body, output));
        // The compiler must name the marker's own identifier, or a body rejected for an unrelated
        // error would pass as well.
        EXPECT_NE(output.find("step_marker_needs_a_braced_block_"), std::string::npos) << output;
    }
}

}  // namespace
