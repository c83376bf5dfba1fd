/*
 * Formats and writes buffers on one background thread, or in the caller when there is none. Jobs
 * passed to hand are run by work in the order they came, and settle waits for them all and returns
 * the first that failed. The queue holds pointers, so a job must stay alive and untouched until
 * settle returns.
 */
#include "host/shapefile/write_behind.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "host/shapefile/dbf_number.h"
#include "host/usable_cpus.h"

namespace host::gdal {

// Gives 0 once all bytes are written, else the errno, or -1 when write took nothing and so set
// none.
int writeFully(int fd, const char* data, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t put = ::write(fd, data + done, n - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return put == 0 ? -1 : errno;
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

void formatReals(char* buffer, const std::vector<LaterReal>& reals) {
    char text[kRealTextRoom];
    for (const LaterReal& r : reals) {
        const DbfReal real = dbfRealText(text, r.v, r.width, r.decimals, r.float32);
        // A text longer than its field is cut, so it cannot spill into the next one; "1.5" in a
        // width of 8 gets 5 blanks before it.
        const std::size_t n = std::min(real.length, static_cast<std::size_t>(r.width));
        const std::size_t pad = static_cast<std::size_t>(r.width) - n;
        char* at = buffer + r.offset;
        std::memset(at, ' ', pad);
        std::memcpy(at + pad, text, n);
    }
}

WriteBehind::WriteBehind(bool threaded) : threaded_(threaded) {}

WriteBehind::~WriteBehind() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    handed_.notify_all();
    // The worker empties the queue before it ends, so jobs still queued must outlive this join.
    if (thread_.joinable()) thread_.join();
}

bool WriteBehind::worthAThread() { return host::usableCpus() >= 2; }

void WriteBehind::run(Job& job) {
    formatReals(job.bytes.data(), job.reals);
    job.error = writeFully(job.fd, job.bytes.data(), job.bytes.size());
}

void WriteBehind::hand(Job& job) {
    if (threaded_) {
        std::lock_guard<std::mutex> lock(mutex_);
        // No thread to be had: the caller writes it.
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { work(); });
            } catch (const std::system_error&) {
                threaded_ = false;
            }
        }
        if (threaded_) {
            ++out_;
            queue_.push_back(&job);
        }
    }
    if (!threaded_) {
        run(job);
        // No worker exists on this path, so firstFailed_ needs no lock.
        if (job.error != 0 && !firstFailed_) firstFailed_ = &job;
        return;
    }
    handed_.notify_one();
}

WriteBehind::Job* WriteBehind::settle() {
    std::unique_lock<std::mutex> lock(mutex_);
    written_.wait(lock, [&] { return out_ == 0; });
    Job* failed = firstFailed_;
    // Cleared so that the next settle tells only of later failures.
    firstFailed_ = nullptr;
    return failed;
}

void WriteBehind::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        handed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, everything written
        Job& job = *queue_.front();
        queue_.pop_front();
        // Released while writing, so that hand can queue more meanwhile.
        lock.unlock();
        run(job);
        lock.lock();
        if (job.error != 0 && !firstFailed_) firstFailed_ = &job;
        // Counted down only after the run, so settle cannot return while a job is being written.
        if (--out_ == 0) written_.notify_all();
    }
}

}  // namespace host::gdal
