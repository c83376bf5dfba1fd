#include "host/shapefile/deferred_reals.h"

#include <algorithm>
#include <cstring>

#include "host/shapefile/dbf_number.h"
#include "host/usable_cpus.h"

namespace host::gdal {

DeferredReals::DeferredReals(unsigned workers) : workers_(workers) { open_.reserve(kBatch); }

DeferredReals::~DeferredReals() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
}

unsigned DeferredReals::defaultWorkers() { return host::poolWorkers(); }

void DeferredReals::format(const Batch& batch) {
    char text[kRealTextRoom];
    for (const Real& r : batch) {
        const DbfReal real = dbfRealText(text, r.v, r.width, r.decimals, r.float32);
        const std::size_t n = std::min(real.length, static_cast<std::size_t>(r.width));
        const std::size_t pad = static_cast<std::size_t>(r.width) - n;
        std::memset(r.at, ' ', pad);
        std::memcpy(r.at + pad, text, n);
    }
}

void DeferredReals::submit() {
    if (open_.empty()) return;
    if (workers_ == 0) {
        format(open_);
        open_.clear();
        return;
    }
    Batch next;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Threads start with the first batch: a writer of a few records starts none.
        if (threads_.size() < workers_ && threads_.size() < outstanding_ + 1) {
            threads_.emplace_back([this] { work(); });
        }
        queue_.push_back(std::move(open_));
        ++outstanding_;
        if (!spare_.empty()) {
            next = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    changed_.notify_one();
    open_ = std::move(next);
    open_.clear();
    open_.reserve(kBatch);
}

void DeferredReals::complete() {
    // The last, partial batch is formatted here rather than waited for.
    if (!open_.empty()) {
        format(open_);
        open_.clear();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return outstanding_ == 0; });
}

void DeferredReals::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, nothing left
        Batch batch = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        format(batch);
        batch.clear();
        lock.lock();
        spare_.push_back(std::move(batch));
        if (--outstanding_ == 0) changed_.notify_all();
    }
}

}  // namespace host::gdal
