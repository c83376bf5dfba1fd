#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace host::gdal {

// The texts of reals a writer has placed in its buffer but not yet formatted: formatting them is
// most of a record's cost, so worker threads do it in batches while the writer goes on with the
// next records. A real is handed over only once the writer knows that its text fits the field
// and that nothing of it needs telling, so that what fails, and which record, is decided as the
// record is prepared. The writer calls complete() before any byte of its buffer leaves it: the
// bytes written are those a formatting in place would have made.
class DeferredReals {
public:
    // `workers` threads at most (0: formats on the caller's thread, at complete()).
    explicit DeferredReals(unsigned workers);
    ~DeferredReals();
    DeferredReals(const DeferredReals&) = delete;
    DeferredReals& operator=(const DeferredReals&) = delete;

    // Formats `v` right-aligned in the `width` characters at `at` (which stay valid and untouched
    // by the caller until complete() returns) as dbfRealText writes it.
    void add(char* at, double v, int width, int decimals, bool float32) {
        open_.push_back({at, v, width, decimals, float32});
        if (open_.size() >= kBatch) submit();
    }
    // Every real handed over is in its place.
    void complete();
    bool empty() const { return open_.empty() && outstanding_ == 0; }

    // The threads a writer may use for formatting (host::poolWorkers): none on fewer than four
    // usable CPUs, where the writer formats on its own thread.
    static unsigned defaultWorkers();

private:
    struct Real {
        char* at;
        double v;
        int width;
        int decimals;
        bool float32;
    };
    using Batch = std::vector<Real>;
    static constexpr std::size_t kBatch = 8192;

    static void format(const Batch& batch);
    void submit();
    void work();

    Batch open_;  // the caller's, not yet handed over
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> queue_;
    std::vector<Batch> spare_;     // emptied batches, to be filled again without allocating
    std::size_t outstanding_ = 0;  // batches handed over and not yet formatted
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    unsigned workers_;
};

}  // namespace host::gdal
