#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "errors/error_handling.h"
#include "errors/procedure.h"
#include "forms/runtime.h"
#include "host/geometry.h"
#include "host/host_error.h"
#include "host/ref.h"

namespace {

struct Box {
    std::string prompt, title;
    int style;
};

// Records what the chain asks of the forms run time.
class FakeRuntime : public forms::Runtime {
public:
    struct Viewer : forms::IErrorViewer {
        std::vector<std::string> texts;
        std::vector<bool> shows;
        void SetReportText(const std::string& t) override { texts.push_back(t); }
        void Show(bool v) override { shows.push_back(v); }
    };
    int MsgBox(const std::string& p, int s, const std::string& t) override {
        boxes.push_back({p, t, s});
        return forms::kAnswerOk;
    }
    void Beep() override { ++beeps; }
    void SetMousePointer(int) override {}
    int MousePointer() const override { return 0; }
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
    void SetUp() override {
        rt = std::make_shared<FakeRuntime>();
        forms::setRuntime(rt);
        ErrorHandling::pErrorViewer = nullptr;
        ErrorHandling::bAlreadyFormatted = false;
    }
    void TearDown() override { ErrorHandling::pErrorViewer = nullptr; }
    std::shared_ptr<FakeRuntime> rt;
};

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2)
        lines.push_back(text.substr(start, pos - start));
    lines.push_back(text.substr(start));
    return lines;
}

int lineOfCFailure = 0, lineOfBCall = 0, lineOfACall = 0;

void C() {
    errors::Procedure here("C ", "src/c.cpp", errors::Raise);
    here.run([&] {
        host::Ref<host::IPoint> nothing;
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

bool A() {
    bool result = false;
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
    EXPECT_NE(d.find("not set"), std::string::npos) << d;
    EXPECT_EQ(rt->viewer->shows, std::vector<bool>{true});
    EXPECT_FALSE(ErrorHandling::bAlreadyFormatted) << "a report resets the flag";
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

TEST(LineText, ZeroGivesNoLinePart) {
    EXPECT_EQ(ErrorHandling::GetTheLineText(0), "");
    EXPECT_EQ(ErrorHandling::GetTheLineText(12), "Line : 12");
    errors::Procedure here("P ", "src/p.cpp", errors::Raise);
    EXPECT_EQ(here.location(), "P src/p.cpp ");
}

TEST_F(ErrorChainTest, RaiseFormatsOnceAndKeepsNumberAndSource) {
    try {
        ErrorHandling::HandleTheError(false, "X src/x.cpp Line : 3", -2147467259, "The.Source", "d",
                                      4, 0, 0, 0, 0);
        FAIL() << "a raise must throw";
    } catch (const host::HostError& e) {
        EXPECT_EQ(e.number(), -2147467259);
        EXPECT_EQ(e.source(), "The.Source");
        EXPECT_EQ(e.description(),
                  "\tX src/x.cpp Line : 3\r\n\r\nError Number \r\n\t-2147467259\r\nDescription"
                  "\r\n\td\r\n\r\n");
        EXPECT_TRUE(ErrorHandling::bAlreadyFormatted);
        // The next raiser adds its line only.
        try {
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
        rt->boxes.clear();
        rt->beeps = 0;
        ErrorHandling::HandleTheError(true, "P src/p.cpp Line : 1", 13, "s", "Type mismatch", mode,
                                      0, 0, 0, 0);
        EXPECT_EQ(rt->beeps, 1) << mode;
        ASSERT_EQ(rt->boxes.size(), 1u) << mode;
        EXPECT_EQ(rt->boxes[0].title, "Unexpected Program Error");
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
    ErrorHandling::bAlreadyFormatted = true;
    ErrorHandling::HandleTheError(true, "P src/p.cpp ", 5, "s", "raw", 4, 0, 0, 0, 0);
    ASSERT_EQ(rt->viewer->texts.size(), 1u);
    EXPECT_EQ(
        rt->viewer->texts[0],
        "Record Call Stack Sequence - Bottom line is error line.\r\n\r\n\tP src/p.cpp \r\nraw");
}

TEST_F(ErrorChainTest, ScriptEndingPassesThroughHandlersUntouched) {
    errors::Procedure here("R ", "src/r.cpp", errors::Report);
    EXPECT_THROW(here.run([&] { throw forms::ScriptEnded{"no answer"}; }), forms::ScriptEnded);
    EXPECT_TRUE(rt->viewer->texts.empty());
}

}  // namespace
