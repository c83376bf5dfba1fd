#pragma once
#include <ogr_feature.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/gdal/records.h"

namespace host::gdal {

class SharedDataset;

// One place in a stream of records: a record read, a notice to tell or a failure to raise when
// the consumer gets there.
struct ReadEntry {
    OGRFeatureUniquePtr feature;
    ReadValues values;
    std::string notice;
    std::exception_ptr failure;
    bool fatal = false;     // the failure ends the stream
    std::int64_t fid = -1;  // of the record a failure refuses, where it is one

    void clear() {
        feature.reset();
        values.filled = false;
        values.warnings.clear();
        values.refused.clear();
        values.shape = ReadValues::Shape::Unread;
        notice.clear();
        failure = nullptr;
        fatal = false;
        fid = -1;
    }
};

// A run of consecutive places, read under one GDAL message scope.
struct ReadBatch {
    std::vector<ReadEntry> entries;  // [0, used) hold this batch's places; the rest are kept
    std::size_t used = 0;
    bool last = false;  // nothing follows

    // The next place to fill, cleared.
    ReadEntry& add();
};

// Reads a stream of records ahead of its consumer: batches are filled on a reader thread while
// the consumer works on the ones before, a few at most, so memory stays flat. The consumer gets
// every place in order. GDAL datasets are not thread-safe: the reader holds the dataset while it
// runs, and holdReadAheads() stops it before anything else uses the dataset; reading goes on
// where it was when the consumer needs more. After a stop request the consumer reads on alone,
// so that a run stopping between records is not kept waiting.
class ReadAhead {
public:
    // `fill` reads the next places into a batch and says whether more may follow; it runs on the
    // reader thread (or on the consumer's), never two at once. `resume` runs on the consumer's
    // thread before reading starts again, to take the layer back from other readers.
    ReadAhead(const SharedDataset& dataset, std::function<bool(ReadBatch&)> fill,
              std::function<void()> resume);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next place; nothing after the last. A failure of `fill` becomes a fatal place.
    ReadEntry* next();
    // Stops the reader thread, keeping what it read; a no-op when none runs.
    void pause();
    const SharedDataset& dataset() const { return dataset_; }

private:
    void start();
    void readHere();
    void readerLoop();
    bool fillSafely(ReadBatch& batch);

    const SharedDataset& dataset_;
    std::function<bool(ReadBatch&)> fill_;
    std::function<void()> resume_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<ReadBatch>> ready_, free_;
    bool stopAsked_ = false;  // the consumer wants the reader gone
    bool readerEnded_ = false;
    std::thread reader_;

    std::unique_ptr<ReadBatch> current_;  // the consumer's
    std::size_t position_ = 0;
    bool finished_ = false;
};

// Stops every read-ahead over `dataset` before the caller uses it.
void holdReadAheads(const SharedDataset& dataset);

}  // namespace host::gdal
