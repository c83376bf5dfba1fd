/*
 * Passes a left-out or run-ending record on to the current run's listener, which is looked up
 * afresh at each call.
 */
#include "host/skipped_records.h"

#include "host/run_context.h"

namespace host {

void recordSkipped(const SkippedRecord& record) {
    if (const auto& listener = currentRun().skippedListener) listener(record);
}

void recordFailed(const SkippedRecord& record, bool skippable) {
    if (const auto& listener = currentRun().failedListener) listener(record, skippable);
}

}  // namespace host
