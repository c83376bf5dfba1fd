#include "host/skipped_records.h"

namespace host {
namespace {
SkippedRecordListener& listener() {
    static SkippedRecordListener l;
    return l;
}
}  // namespace

void SetSkippedRecordListener(SkippedRecordListener l) { listener() = std::move(l); }

void recordSkipped(const SkippedRecord& record) {
    if (listener()) listener()(record);
}

}  // namespace host
