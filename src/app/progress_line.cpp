#include "app/progress_line.h"

#include <string>

#include "host/write_progress.h"

namespace app {

using Clock = std::chrono::steady_clock;

ProgressLine::ProgressLine(std::ostream& err, bool enabled)
    : err_(err), enabled_(enabled), start_(Clock::now()), last_(start_) {
    if (enabled_) host::SetWriteProgressObserver([this](std::int64_t n) { show(n); });
}

ProgressLine::~ProgressLine() {
    if (!enabled_) return;
    host::SetWriteProgressObserver(nullptr);
    if (shown_) err_ << "\r" << std::string(40, ' ') << "\r" << std::flush;
}

void ProgressLine::show(std::int64_t written) {
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(250))
        return;
    last_ = now;
    shown_ = true;
    err_ << "\rquorvane: " << written << " lines written" << std::flush;
}

}  // namespace app
