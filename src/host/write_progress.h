#pragma once
#include <cstdint>
#include <functional>

namespace host {

// Told now and then, while an insert cursor writes, how many features it has written so far; a
// host shows it as progress. The observer and the counts are the run context's
// (host/run_context.h); nothing is told when it has no observer.
using WriteProgressObserver = std::function<void(std::int64_t written)>;

// Called by the stores after each insert; tells the observer every 4096 features.
void noteFeatureWritten(std::int64_t written);

// Told by a read cursor that knows, without reading them, how many records it will deliver (a
// selection's ids, a count the source keeps); progress shows it as the total. Negative: unknown.
void noteRecordsTotal(std::int64_t total);

}  // namespace host
