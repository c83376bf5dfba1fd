#include "host/gdal/lines_ahead.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "host/usable_cpus.h"

namespace host::gdal {
namespace {

// Entries a thread takes at a time.
constexpr std::size_t kChunk = 8;

}  // namespace

LinesAhead::LinesAhead(const ILineMaker& maker) : own_(maker.Copy()) {
    // The reader, the preparing thread and the consumer have a CPU each, of those the process
    // may use (taskset, a container's cpuset). On three or fewer, drawing is most of the run's
    // work, and every CPU draws.
    const unsigned cpus = host::usableCpus();
    const unsigned helpers = cpus > 3 ? std::min(16u, cpus - 3) : cpus - 1;
    for (unsigned i = 0; i < helpers; ++i) makers_.push_back(maker.Copy());
    for (const auto& m : makers_) {
        try {
            threads_.push_back(threadWithOptionsOfThisOne([this, m = m.get()] { work(*m); }));
        } catch (const std::system_error&) {
            break;  // fewer threads, or the caller alone
        }
    }
}

LinesAhead::~LinesAhead() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    handedOut_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void LinesAhead::setSources(const std::array<int, 6>& fields) {
    const std::lock_guard lock(mutex_);
    fields_ = fields;
    haveSources_ = true;
}

void LinesAhead::draw(ReadBatch& batch) {
    {
        const std::lock_guard lock(mutex_);
        if (!haveSources_) return;
        batch_ = &batch;
        next_ = 0;
        busy_ = threads_.size();
        ++round_;
    }
    handedOut_.notify_all();
    drawEntries(*own_);
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return busy_ == 0; });
    batch_ = nullptr;
}

void LinesAhead::work(const ILineMaker& maker) {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            handedOut_.wait(lock, [&] { return stop_ || round_ != seen; });
            if (stop_) return;
            seen = round_;
        }
        drawEntries(maker);
        bool last = false;
        {
            const std::lock_guard lock(mutex_);
            last = --busy_ == 0;
        }
        // Only the caller waits for the end of a batch; the other threads wait for the next.
        if (last) finished_.notify_one();
    }
}

void LinesAhead::drawEntries(const ILineMaker& maker) {
    for (;;) {
        const std::size_t begin = next_.fetch_add(kChunk, std::memory_order_relaxed);
        const std::size_t end = std::min(begin + kChunk, batch_->used);
        if (begin >= end) return;
        for (std::size_t i = begin; i < end; ++i) drawEntry(batch_->entries[i], maker);
    }
}

void LinesAhead::drawEntry(ReadEntry& entry, const ILineMaker& maker) const {
    ReadValues& values = entry.values;
    values.lineDrawn = false;
    if (!entry.holdsRecord() || entry.failure || entry.preparationFailure || !values.filled ||
        !values.warnings.empty() || !values.refused.empty())
        return;
    double ends[6] = {};
    for (std::size_t role = 0; role < 6; ++role) {
        const int field = fields_[role];
        const bool z = role == 2 || role == 5;
        if (field < LineSources::kPointShape) return;  // a value of no attribute
        if (field == LineSources::kPointShape) {
            if (values.shape != ReadValues::Shape::Point) return;
            const double v = role < 3 ? (role == 0   ? values.x
                                         : role == 1 ? values.y
                                                     : values.z)
                                      : (role == 3   ? values.x
                                         : role == 4 ? values.y
                                                     : values.z);
            if (z && Point::isNoZ(v)) continue;  // taken as 0, as the tool takes it
            ends[role] = v;
        } else if (field >= 0 && static_cast<std::size_t>(field) < values.values.size()) {
            try {
                ends[role] = values.values[static_cast<std::size_t>(field)].toDouble();
            } catch (...) {
                return;  // the consumer reads it and says why
            }
        } else if (!z) {
            return;
        }
    }
    try {
        maker.Draw(Point(ends[0], ends[1], ends[2]), Point(ends[3], ends[4], ends[5]), values.line);
    } catch (...) {
        return;  // drawn again, and told, by the consumer
    }
    std::memcpy(values.lineEnds, ends, sizeof ends);
    values.lineDrawn = true;
}

}  // namespace host::gdal
