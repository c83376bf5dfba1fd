#pragma once
#include <cstdint>
#include <functional>

namespace host {

// Told now and then, while an insert cursor writes, how many features it has written so far; a
// host shows it as progress. Nothing is told when no observer is set.
using WriteProgressObserver = std::function<void(std::int64_t written)>;
void SetWriteProgressObserver(WriteProgressObserver observer);

// Called by the stores after each insert; tells the observer every 4096 features.
void noteFeatureWritten(std::int64_t written);

}  // namespace host
