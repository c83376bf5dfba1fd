#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/earth_lines.h"
#include "host/gdal/read_ahead.h"

namespace host::gdal {

// Draws the lines of a batch's records before the consumer gets them, spread over threads of its
// own: drawing lines along the earth costs many times what reading a record does. A record's line
// is drawn only where its ends read as plain numbers; the consumer takes it for exactly the ends
// it reads, and draws any other itself, so that every failure is its own to tell.
class LinesAhead {
public:
    // `maker` draws the lines; each thread works with a copy of its own.
    explicit LinesAhead(const ILineMaker& maker);
    ~LinesAhead();
    LinesAhead(const LinesAhead&) = delete;
    LinesAhead& operator=(const LinesAhead&) = delete;

    // Where the ends are: an OGR field index, LineSources::kPointShape for the point read with
    // the values, or -1 for none (a Z not in use, taken as 0). Any thread.
    void setSources(const std::array<int, 6>& fields);
    // Draws what it can of the batch's lines, returning when all are drawn. One caller at a time.
    void draw(ReadBatch& batch);

private:
    void work(const ILineMaker& maker);
    void drawEntries(const ILineMaker& maker);
    void drawEntry(ReadEntry& entry, const ILineMaker& maker) const;

    std::unique_ptr<ILineMaker> own_;  // the caller's
    std::vector<std::unique_ptr<ILineMaker>> makers_;
    std::vector<std::thread> threads_;

    std::mutex mutex_;
    std::condition_variable handedOut_;  // a batch for the threads, or their end
    std::condition_variable finished_;   // the last thread is done with the batch
    bool haveSources_ = false;
    std::array<int, 6> fields_{};
    ReadBatch* batch_ = nullptr;
    std::atomic<std::size_t> next_ = 0;  // the next entry to take
    std::size_t busy_ = 0;               // threads working on the batch
    std::uint64_t round_ = 0;            // batches handed out
    bool stop_ = false;
};

}  // namespace host::gdal
