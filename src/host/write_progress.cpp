#include "host/write_progress.h"

#include "host/run_context.h"

namespace host {

void noteFeatureWritten(std::int64_t written) {
    RunContext& run = currentRun();
    run.featuresWritten = written;
    if (written % 4096 == 0 && run.progressObserver) run.progressObserver(written);
}

std::int64_t featuresWritten() { return currentRun().featuresWritten; }

void noteRecordsTotal(std::int64_t total) { currentRun().recordsTotal = total; }

std::int64_t recordsTotal() { return currentRun().recordsTotal; }

void resetWriteProgress() {
    RunContext& run = currentRun();
    run.featuresWritten = 0;
    run.recordsTotal = -1;
}

}  // namespace host
