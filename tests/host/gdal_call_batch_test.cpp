#include <cpl_error.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/call_batch.h"
#include "host/gdal/gdal_error.h"

namespace {

using host::gdal::GdalMessages;

// A handler that keeps the texts it gets, standing for another user of GDAL in the process.
struct Recorder {
    static std::vector<std::string>& texts() {
        static std::vector<std::string> t;
        return t;
    }
    static void CPL_STDCALL handler(CPLErr, CPLErrorNum, const char* text) {
        texts().push_back(text);
    }
};

std::vector<std::string> textsOf(const GdalMessages& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages.messages()) out.push_back(m.text);
    return out;
}

class GdalCallBatch : public ::testing::Test {
protected:
    void SetUp() override {
        Recorder::texts().clear();
        before_ = CPLSetErrorHandler(&Recorder::handler);
    }
    void TearDown() override { EXPECT_EQ(CPLSetErrorHandler(before_), &Recorder::handler); }

    CPLErrorHandler before_ = nullptr;
};

// Each call in a batch hears what it causes and nothing else; the batch takes nothing handed on.
TEST_F(GdalCallBatch, EachScopeInABatchHearsItsOwnMessages) {
    {
        const host::CallBatch batch;
        for (int call = 0; call < 3; ++call) {
            GdalMessages messages;
            CPLError(CE_Warning, CPLE_AppDefined, "call %d", call);
            {
                GdalMessages inner;
                CPLError(CE_Failure, CPLE_AppDefined, "inner %d", call);
                EXPECT_EQ(textsOf(inner),
                          std::vector<std::string>{"inner " + std::to_string(call)});
            }
            EXPECT_EQ(textsOf(messages),
                      (std::vector<std::string>{"call " + std::to_string(call),
                                                "inner " + std::to_string(call)}));
            EXPECT_TRUE(messages.failed());
        }
    }
    EXPECT_TRUE(Recorder::texts().empty());
}

// What comes in a batch outside our calls belongs to someone else: it reaches the handler below
// the batch when the batch ends, and is never lost.
TEST_F(GdalCallBatch, MessagesOutsideOurCallsReachTheHandlerBelow) {
    {
        const host::CallBatch batch;
        {
            GdalMessages ours;
            CPLError(CE_Warning, CPLE_AppDefined, "ours");
        }
        CPLError(CE_Warning, CPLE_AppDefined, "theirs");
        EXPECT_TRUE(Recorder::texts().empty());
    }
    EXPECT_EQ(Recorder::texts(), std::vector<std::string>{"theirs"});

    GdalMessages outer;
    {
        const host::CallBatch batch;
        CPLError(CE_Warning, CPLE_AppDefined, "in the batch");
    }
    EXPECT_EQ(textsOf(outer), std::vector<std::string>{"in the batch"});
}

// A handler someone pushes above the batch gets nothing from our calls, and theirs reach it.
TEST_F(GdalCallBatch, AHandlerPushedAboveTheBatchKeepsOurCallsApart) {
    std::vector<std::string> pushed;
    auto pushedHandler = [](CPLErr, CPLErrorNum, const char* text) {
        static_cast<std::vector<std::string>*>(CPLGetErrorHandlerUserData())->push_back(text);
    };
    {
        const host::CallBatch batch;
        CPLPushErrorHandlerEx(pushedHandler, &pushed);
        {
            GdalMessages ours;
            CPLError(CE_Warning, CPLE_AppDefined, "ours");
            EXPECT_EQ(textsOf(ours), std::vector<std::string>{"ours"});
        }
        CPLError(CE_Warning, CPLE_AppDefined, "theirs");
        CPLPopErrorHandler();
    }
    EXPECT_EQ(pushed, std::vector<std::string>{"theirs"});
    EXPECT_TRUE(Recorder::texts().empty());
}

}  // namespace
