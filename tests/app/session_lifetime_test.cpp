// The program's session leaves nothing behind that calls into it once it has returned.
#include <gtest/gtest.h>

#include <sstream>

#include "app/command_line.h"
#include "app/session.h"
#include "forms/runtime.h"
#include "support/temp_dir.h"

namespace {

TEST(SessionLifetime, MessageBoxesAfterTheRunDoNotReachTheSession) {
    test::TempDir dir;
    test::writeFile(dir.file("wells.csv"), "FX,FY,TX,TY\n0,0,3,4\n");
    std::ostringstream out, err;
    {
        const app::Invocation inv =
            app::parseCommandLine({"inputs", "--table", dir.file("wells.csv")});
        ASSERT_EQ(app::runInvocation(inv, out, err), 0) << err.str();
    }
    // The session's user answered "Warning!" from its options; now nobody does: the process
    // runtime is a fresh one, which has no answer.
    try {
        forms::runtime().MsgBox("A file with this name already exists.  Delete it first?",
                                forms::kExclamationIcon | forms::kYesNo, "Warning!");
        ADD_FAILURE() << "the box was answered";
    } catch (const forms::ScriptEnded& e) {
        EXPECT_NE(e.reason.find("no answer"), std::string::npos) << e.reason;
    }
}

}  // namespace
