#include "host/write_progress.h"

namespace host {
namespace {
struct Progress {
    WriteProgressObserver observer;
    std::int64_t written = 0;
    std::int64_t total = -1;
};

Progress& progress() {
    static Progress p;
    return p;
}
}  // namespace

void SetWriteProgressObserver(WriteProgressObserver o) { progress().observer = std::move(o); }

void noteFeatureWritten(std::int64_t written) {
    Progress& p = progress();
    p.written = written;
    if (written % 4096 == 0 && p.observer) p.observer(written);
}

std::int64_t featuresWritten() { return progress().written; }

void noteRecordsTotal(std::int64_t total) { progress().total = total; }

std::int64_t recordsTotal() { return progress().total; }

void resetWriteProgress() {
    progress().written = 0;
    progress().total = -1;
}

}  // namespace host
