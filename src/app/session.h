#pragma once
#include <ostream>

#include "app/command_line.h"

namespace app {

// Exit statuses of the program.
enum ExitStatus : int {
    kCompleted = 0,
    kFailureReported = 1,
    kBadUsage = 2,
    kEndedByAnswer = 3,
};

// Plays the host application: builds the document, creates the command through the component
// factory, asks Enabled, clicks it and plays the user in the dialog with the scripted runtime.
// `out` gets the transcript (and, for `inputs`, the listing); `err` every error report and
// every refusal. Throws UsageError or DocumentError for what the caller maps to status 2.
int runInvocation(const Invocation& invocation, std::ostream& out, std::ostream& err);

}  // namespace app
