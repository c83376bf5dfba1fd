/*
 * Passes a notice to the current run's listener and swallows whatever that listener throws.
 */
#include "host/notices.h"

#include "host/run_context.h"

namespace host {

void notice(const std::string& text) {
    const NoticeListener& listener = currentRun().noticeListener;
    if (!listener) return;
    try {
        listener(text);
    } catch (...) {
    }
}

}  // namespace host
