/*
 * Stores the counts in the current run's context; the feature count is updated before the observer
 * is called.
 */
#include "host/write_progress.h"

#include "host/run_context.h"

namespace host {

void noteFeatureWritten(std::int64_t written) {
    RunContext& run = currentRun();
    run.featuresWritten = written;
    if (written % 4096 == 0 && run.progressObserver) run.progressObserver(written);
}

void noteRecordsTotal(std::int64_t total) { currentRun().recordsTotal = total; }

}  // namespace host
