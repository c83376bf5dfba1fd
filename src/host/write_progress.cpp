#include "host/write_progress.h"

namespace host {
namespace {
WriteProgressObserver& observer() {
    static WriteProgressObserver o;
    return o;
}
}  // namespace

void SetWriteProgressObserver(WriteProgressObserver o) { observer() = std::move(o); }

void noteFeatureWritten(std::int64_t written) {
    if (written % 4096 == 0 && observer()) observer()(written);
}

}  // namespace host
