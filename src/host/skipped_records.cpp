#include "host/skipped_records.h"

namespace host {
namespace {
SkippedRecordListener& listener() {
    static SkippedRecordListener l;
    return l;
}
FailedRecordListener& failedListener() {
    static FailedRecordListener l;
    return l;
}
}  // namespace

void SetSkippedRecordListener(SkippedRecordListener l) { listener() = std::move(l); }

void recordSkipped(const SkippedRecord& record) {
    if (listener()) listener()(record);
}

void SetFailedRecordListener(FailedRecordListener l) { failedListener() = std::move(l); }

void recordFailed(const SkippedRecord& record, bool skippable) {
    if (failedListener()) failedListener()(record, skippable);
}

}  // namespace host
