#include "host/notices.h"

#include <mutex>

namespace host {
namespace {

std::mutex& guard() {
    static std::mutex m;
    return m;
}

NoticeListener& listener() {
    static NoticeListener l;
    return l;
}

}  // namespace

void SetNoticeListener(NoticeListener l) {
    std::lock_guard<std::mutex> lock(guard());
    listener() = std::move(l);
}

void notice(const std::string& text) {
    NoticeListener copy;
    {
        std::lock_guard<std::mutex> lock(guard());
        copy = listener();
    }
    if (!copy) return;
    try {
        copy(text);
    } catch (...) {
    }
}

}  // namespace host
