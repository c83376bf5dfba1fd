#include "host/run_context.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/host_error.h"
#include "host/notices.h"

namespace {

std::shared_ptr<host::RunContext> telling(std::vector<std::string>& told) {
    auto context = std::make_shared<host::RunContext>();
    context->noticeListener = [&told](const std::string& text) { told.push_back(text); };
    return context;
}

// What each call into the host is told goes to the context in force then, on whichever thread
// makes it; scopes nest, and each puts back the one before.
TEST(RunContext, ScopesNestAndEveryThreadTellsTheOneInForce) {
    std::vector<std::string> outer, inner;
    {
        const host::RunScope a(telling(outer));
        host::notice("a");
        {
            const host::RunScope b(telling(inner));
            std::thread([] { host::notice("b from a reader thread"); }).join();
            const host::RunScope none(nullptr);  // holds nothing: b stays in force
            host::notice("b");
        }
        host::notice("a again");
    }
    host::notice("told nobody");
    EXPECT_EQ(outer, (std::vector<std::string>{"a", "a again"}));
    EXPECT_EQ(inner, (std::vector<std::string>{"b from a reader thread", "b"}));
    EXPECT_THROW(host::AppRef(), host::HostError) << "no run, no application";
}

TEST(RunContext, AListenersFailureLosesTheNoticeNotTheRun) {
    auto context = std::make_shared<host::RunContext>();
    context->noticeListener = [](const std::string&) { throw std::runtime_error("full"); };
    const host::RunScope inForce(context);
    EXPECT_NO_THROW(host::notice("lost"));
}

}  // namespace
