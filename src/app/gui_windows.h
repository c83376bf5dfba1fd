#pragma once
#include <memory>
#include <ostream>

#include "host/run_context.h"

namespace app {

// The entry point of the windows module (quorvane_gui.so), which alone links Qt: a run that
// opens no window never loads it. It shows the host window over the context's application,
// with the command created through the component factory on its toolbar, until the window is
// closed; it returns the program's exit status, a failure before the window opens told on `err`.
extern "C" __attribute__((visibility("default"))) int quorvane_show_windows(
    const std::shared_ptr<host::RunContext>& context, std::ostream& err);
inline constexpr const char* kShowWindowsSymbol = "quorvane_show_windows";
using ShowWindows = int (*)(const std::shared_ptr<host::RunContext>&, std::ostream&);

}  // namespace app
