/*
 * Shows a run's progress on a stream. The constructor resets the run's counters and hooks show()
 * into its progressObserver; a report that passes the time check is worded by recordsText, then
 * rewritten in place or given its own line. The destructor unhooks the observer, so the run must
 * outlive this object.
 */
#include "app/progress_line.h"

#include <cstdio>
#include <string>

namespace app {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kWidth = 72;

std::string recordsText(std::int64_t done, std::int64_t total, double seconds) {
    std::string text = "quorvane: " + std::to_string(done);
    // A total of 0 or the initial -1 leaves out the percent and so avoids a division by zero; 50
    // of 200 gives 25%.
    if (total > 0) {
        char percent[16];
        std::snprintf(percent, sizeof percent, "%.0f%%",
                      100.0 * static_cast<double>(done) / static_cast<double>(total));
        text += " of " + std::to_string(total) + " records (" + percent + ")";
    } else {
        text += done == 1 ? " record" : " records";
    }
    if (seconds > 0) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.0f", static_cast<double>(done) / seconds);
        text += std::string(", ") + rate + " records/s";
    }
    return text;
}

}  // namespace

ProgressLine::ProgressLine(host::RunContext& run, std::ostream& err, Style style)
    : run_(run), err_(err), style_(style), start_(Clock::now()), last_(start_) {
    run_.featuresWritten = 0;
    run_.recordsTotal = -1;
    if (style_ != Style::Off) run_.progressObserver = [this](std::int64_t n) { show(n, false); };
}

ProgressLine::~ProgressLine() {
    if (style_ == Style::Off) return;
    run_.progressObserver = nullptr;
    if (style_ == Style::Lines) show(run_.featuresWritten, true);
    clear();
}

void ProgressLine::clear() {
    if (!shown_) return;
    shown_ = false;
    err_ << "\r" << std::string(kWidth, ' ') << "\r" << std::flush;
}

void ProgressLine::show(std::int64_t written, bool last) {
    const auto now = Clock::now();
    const auto pause = style_ == Style::Terminal ? std::chrono::milliseconds(250)
                                                 : std::chrono::milliseconds(1000);
    // Terminal reports at 1.0, 1.1 and 1.3 seconds show the first and third; `last` passes
    // regardless.
    if (!last && (now - start_ < std::chrono::seconds(1) || now - last_ < pause)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const std::string text = recordsText(written + skipped_, run_.recordsTotal, seconds);
    if (style_ == Style::Lines) {
        err_ << text << "\n" << std::flush;
        return;
    }
    shown_ = true;
    // The padding covers what a longer text left behind; writing the text again puts the cursor at
    // its end.
    err_ << "\r" << text << std::string(text.size() < kWidth ? kWidth - text.size() : 0, ' ')
         << "\r" << text << std::flush;
}

}  // namespace app
