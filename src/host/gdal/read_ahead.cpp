#include "host/gdal/read_ahead.h"

#include <cpl_conv.h>
#include <cpl_string.h>

#include <algorithm>
#include <atomic>
#include <system_error>

#include "host/stop_request.h"

namespace host::gdal {
namespace {

// One batch with the consumer, one with the reader and six waiting: the reader runs that far
// ahead, so that either of them held up a moment on a busy machine keeps the other going.
constexpr std::size_t kBatches = 8;

// The read-aheads whose reader thread runs (or has ended and is not joined yet).
std::mutex registryMutex;
std::vector<ReadAhead*> registry;
std::atomic<std::size_t> registered{0};

void enroll(ReadAhead* readAhead) {
    std::lock_guard lock(registryMutex);
    registry.push_back(readAhead);
    registered.store(registry.size(), std::memory_order_release);
}

void withdraw(ReadAhead* readAhead) {
    std::lock_guard lock(registryMutex);
    registry.erase(std::remove(registry.begin(), registry.end(), readAhead), registry.end());
    registered.store(registry.size(), std::memory_order_release);
}

}  // namespace

// A thread that runs `loop` as the caller's thread would, with the options set for it.
std::thread threadWithOptionsOfThisOne(std::function<void()> loop) {
    auto options = std::make_shared<CPLStringList>(CPLGetThreadLocalConfigOptions(), TRUE);
    return std::thread([options, loop = std::move(loop)] {
        CPLSetThreadLocalConfigOptions(options->List());
        loop();
    });
}

ReadEntry& ReadBatch::add() {
    if (used == entries.size()) entries.emplace_back();
    ReadEntry& entry = entries[used++];
    entry.clear();
    return entry;
}

ReadAhead::ReadAhead(const SharedDataset& dataset, std::function<bool(ReadBatch&)> fill,
                     std::function<void()> resume, std::function<void(ReadBatch&)> prepare)
    : dataset_(dataset),
      fill_(std::move(fill)),
      resume_(std::move(resume)),
      prepare_(std::move(prepare)) {
    for (std::size_t i = 0; i < kBatches; ++i) free_.push_back(std::make_unique<ReadBatch>());
}

ReadAhead::~ReadAhead() { pause(); }

bool ReadAhead::fillSafely(ReadBatch& batch) {
    batch.used = 0;
    batch.last = false;
    bool more = false;
    try {
        more = fill_(batch);
    } catch (...) {
        ReadEntry& entry = batch.add();
        entry.failure = std::current_exception();
        entry.fatal = true;
    }
    if (!more) batch.last = true;
    return more;
}

void ReadAhead::readerLoop() {
    for (;;) {
        std::unique_ptr<ReadBatch> batch;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopAsked_ || !free_.empty(); });
            if (stopAsked_) break;
            batch = std::move(free_.front());
            free_.pop_front();
        }
        const bool more = fillSafely(*batch);
        {
            std::lock_guard lock(mutex_);
            (prepare_ ? filled_ : ready_).push_back(std::move(batch));
        }
        changed_.notify_all();
        // After a stop request the consumer reads what it still needs itself.
        if (!more || stopRequested()) break;
    }
    std::lock_guard lock(mutex_);
    readerEnded_ = true;
    changed_.notify_all();
}

void ReadAhead::preparerLoop() {
    for (;;) {
        std::unique_ptr<ReadBatch> batch;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopAsked_ || !filled_.empty() || readerEnded_; });
            if (stopAsked_ || filled_.empty()) break;
            batch = std::move(filled_.front());
            filled_.pop_front();
        }
        prepare_(*batch);
        const bool last = batch->last;
        {
            std::lock_guard lock(mutex_);
            ready_.push_back(std::move(batch));
        }
        changed_.notify_all();
        if (last) break;
    }
    std::lock_guard lock(mutex_);
    preparerEnded_ = true;
    changed_.notify_all();
}

void ReadAhead::start() {
    stopAsked_ = false;
    readerEnded_ = false;
    preparerEnded_ = false;
    enroll(this);
    try {
        reader_ = threadWithOptionsOfThisOne([this] { readerLoop(); });
    } catch (const std::system_error&) {
        withdraw(this);  // no thread to be had: the consumer reads on its own
        return;
    } catch (...) {
        withdraw(this);
        throw;
    }
    if (!prepare_) return;
    try {
        preparer_ = threadWithOptionsOfThisOne([this] { preparerLoop(); });
    } catch (const std::system_error&) {
        // No thread to be had: the consumer prepares what the reader read.
    } catch (...) {
        pause();
        throw;
    }
}

void ReadAhead::readHere() {
    std::unique_ptr<ReadBatch> batch;
    {
        std::lock_guard lock(mutex_);
        batch = std::move(free_.front());
        free_.pop_front();
    }
    fillSafely(*batch);
    current_ = std::move(batch);
    position_ = 0;
    if (prepare_) prepare_(*current_);
}

void ReadAhead::pause() {
    if (!reader_.joinable() && !preparer_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopAsked_ = true;
    }
    changed_.notify_all();
    if (reader_.joinable()) reader_.join();
    if (preparer_.joinable()) preparer_.join();
    withdraw(this);
}

ReadEntry* ReadAhead::next() {
    for (;;) {
        if (current_ && position_ < current_->used) return &current_->entries[position_++];
        if (current_) {
            const bool last = current_->last;
            {
                std::lock_guard lock(mutex_);
                free_.push_back(std::move(current_));
            }
            changed_.notify_all();
            if (last) finished_ = true;
        }
        if (finished_) return nullptr;
        {
            std::unique_lock lock(mutex_);
            // Batches read that no preparing thread takes are the consumer's to prepare.
            const auto prepareHere = [&] { return !preparer_.joinable() && !filled_.empty(); };
            changed_.wait(lock, [&] { return !ready_.empty() || prepareHere() || threadsEnded(); });
            if (!ready_.empty()) {
                current_ = std::move(ready_.front());
                ready_.pop_front();
                position_ = 0;
                continue;
            }
            if (!filled_.empty()) {
                current_ = std::move(filled_.front());
                filled_.pop_front();
                lock.unlock();
                position_ = 0;
                prepare_(*current_);
                continue;
            }
        }
        // Nothing waits and no reader runs: read on from where the reading stopped.
        pause();
        resume_();
        if (!stopRequested()) start();
        if (!reader_.joinable()) readHere();
    }
}

void holdReadAheads(const SharedDataset& dataset) {
    if (registered.load(std::memory_order_acquire) == 0) return;
    std::vector<ReadAhead*> holding;
    {
        std::lock_guard lock(registryMutex);
        for (ReadAhead* readAhead : registry) {
            if (&readAhead->dataset() == &dataset) holding.push_back(readAhead);
        }
    }
    for (ReadAhead* readAhead : holding) readAhead->pause();
}

}  // namespace host::gdal
