#pragma once
#include <cpl_error.h>

#include <string>
#include <vector>

namespace host::gdal {

// Registers GDAL's drivers once per process; every entry point that opens or creates data calls it.
void ensureDriversRegistered();

struct ThreadScopes;

// One message GDAL gave: its class (warning, failure, …), its error number and its text.
struct GdalMessage {
    CPLErr kind = CE_None;
    CPLErrorNum number = CPLE_None;
    std::string text;
};

// While it lives, GDAL's messages on this thread are kept here instead of being printed. It is
// pushed on GDAL's handler stack, so the process's own handler (which another user of GDAL in the
// process may have set) gets nothing from our calls and everything from theirs. Every entry point
// of this layer that calls GDAL holds one. Scopes nest; an inner one hands what it collected on
// to the one around it when it ends.
//
// Pushing a handler costs more than many a call it guards, so a scope opened while one of ours
// is on top of the stack uses that one. A batch scope (host::CallBatch) keeps one in place
// around a run's many calls: it takes nothing handed on (each call dealt with its own), and
// passes what came outside any call on to the handler below it when it ends.
class GdalMessages {
public:
    GdalMessages();
    struct Batch {};
    explicit GdalMessages(Batch);
    ~GdalMessages();
    GdalMessages(const GdalMessages&) = delete;
    GdalMessages& operator=(const GdalMessages&) = delete;

    // Everything collected so far, in order, with what inner scopes handed on.
    const std::vector<GdalMessage>& messages() const { return messages_; }
    // Whether a failure (or a fatal error) came since the scope began.
    bool failed() const;
    // The text of the last failure collected; empty when none came.
    std::string lastFailure() const;
    // The texts of every failure collected, in order.
    std::vector<std::string> failures() const;
    // Why a call failed: the last failure collected, else GDAL's last message, else a text that
    // says GDAL gave none.
    std::string reason() const;

private:
    static void CPL_STDCALL collect(CPLErr kind, CPLErrorNum number, const char* text);
    void push(ThreadScopes& here);

    std::vector<GdalMessage> messages_;
    GdalMessages* outer_ = nullptr;
    GdalMessages* previousPusher_ = nullptr;
    bool pushed_ = false;
    bool batch_ = false;
};

// Raises GDAL's last failure as a host error (negative number). `what` names the operation and
// where it ran (driver, dataset, layer); GDAL's own message follows it in the description.
[[noreturn]] void raiseGdal(const std::string& what);
// The same with the last failure `messages` collected, when it has one: a warning GDAL gave after
// the failure would otherwise stand in for the reason.
[[noreturn]] void raiseGdal(const std::string& what, const GdalMessages& messages);

// Text that reaches GDAL as a C string would be cut at a NUL and name something else: fails with 5
// (invalid argument) naming `what` and the text before the NUL.
void requireNoNul(const std::string& text, const std::string& what);

}  // namespace host::gdal
