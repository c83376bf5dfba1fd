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

#include "host/gdal/csv_check.h"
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
    std::int64_t fid = -1;  // of the record a failure refuses, where it is one, or of `byId`'s
    // A record given by its id and its values, without a feature (our own CSV reader's).
    bool byId = false;
    // What checking the record against its file found (see RecordStream), or how preparing the
    // place failed.
    CsvCheck::Verdict verdict;
    std::exception_ptr preparationFailure;

    // Whether the place holds a record to deliver.
    bool holdsRecord() const { return feature || byId; }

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
        byId = false;
        verdict.recordRefused.clear();
        verdict.fields.clear();
        verdict.readFailure.clear();
        preparationFailure = nullptr;
        values.lineDrawn = false;
    }
};

// A run of consecutive places, read under one GDAL message scope.
struct ReadBatch {
    std::vector<ReadEntry> entries;  // [0, used) hold this batch's places; the rest are kept
    std::size_t used = 0;
    bool last = false;  // nothing follows

    // The next place to fill, cleared.
    ReadEntry& add();
    // Clears the place add() gives next, where the batch holds one.
    void clearNext() {
        if (used < entries.size()) entries[used].clear();
    }
};

// Reads a stream of records ahead of its consumer: batches are filled on a reader thread while
// the consumer works on the ones before, a few at most, so memory stays flat. The consumer gets
// every place in order. GDAL datasets are not thread-safe: the reader holds the dataset while it
// runs, and holdReadAheads() stops it before anything else uses the dataset; reading goes on
// where it was when the consumer needs more. After a stop request the consumer reads on alone,
// so that a run stopping between records is not kept waiting.
//
// A batch read may be prepared too: it goes through `prepare` before the consumer gets it, batch
// after batch in order, on a thread of its own between the reader and the consumer (so that the
// reader, which the dataset's driver keeps busy, does only the reading), or on the consumer's
// where that thread is not running.
class ReadAhead {
public:
    // `fill` reads the next places into a batch and says whether more may follow; it runs on the
    // reader thread (or on the consumer's), never two at once. `resume` runs on the consumer's
    // thread before reading starts again, to take the layer back from other readers. `prepare`,
    // when given, runs over each batch filled, never two at once; it touches no dataset.
    ReadAhead(const SharedDataset& dataset, std::function<bool(ReadBatch&)> fill,
              std::function<void()> resume, std::function<void(ReadBatch&)> prepare = {});
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next place; nothing after the last. A failure of `fill` becomes a fatal place.
    ReadEntry* next();
    // Stops the reader and the preparing threads, keeping what they made; a no-op when none
    // runs.
    void pause();
    const SharedDataset& dataset() const { return dataset_; }

private:
    void start();
    void readHere();
    void readerLoop();
    void preparerLoop();
    bool fillSafely(ReadBatch& batch);
    // Whether nothing more comes to the queues without the consumer: no thread runs, or those
    // that run have ended. Under the lock.
    bool threadsEnded() const {
        return (!reader_.joinable() || readerEnded_) && (!preparer_.joinable() || preparerEnded_);
    }

    const SharedDataset& dataset_;
    std::function<bool(ReadBatch&)> fill_;
    std::function<void()> resume_;
    std::function<void(ReadBatch&)> prepare_;

    std::mutex mutex_;
    std::condition_variable changed_;
    // Batches flow free_ -> (filled_, when prepared) -> ready_ -> the consumer -> free_.
    std::deque<std::unique_ptr<ReadBatch>> free_, filled_, ready_;
    bool stopAsked_ = false;  // the consumer wants the threads gone
    bool readerEnded_ = false;
    bool preparerEnded_ = false;
    std::thread reader_, preparer_;

    std::unique_ptr<ReadBatch> current_;  // the consumer's
    std::size_t position_ = 0;
    bool finished_ = false;
};

// A thread that runs `loop` as the caller's thread would, with the options set for it.
std::thread threadWithOptionsOfThisOne(std::function<void()> loop);

// Stops every read-ahead over `dataset` before the caller uses it.
void holdReadAheads(const SharedDataset& dataset);

}  // namespace host::gdal
