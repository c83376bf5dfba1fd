#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host::gdal {

// A real of a record whose text is made after the record went into a buffer: where in the
// buffer, and how (dbfRealText, right-aligned in its width). Fourteen of them a record are
// common, so it is kept to 16 bytes: a buffer is far below 4 GiB, and a dBASE field's width and
// decimals below 256.
struct LaterReal {
    double v;
    std::uint32_t offset;
    std::uint8_t width;
    std::uint8_t decimals;
    bool float32;
};
static_assert(sizeof(LaterReal) == 16);

// Writes the `n` bytes at `data` to `fd` at its offset, again where a write is interrupted: 0
// once they are all written, else the errno of the write that failed, or -1 where one took no
// byte.
int writeFully(int fd, const char* data, std::size_t n);

// Formats each of `reals` into `buffer` at its place, as formatting it there in the first
// place would have.
void formatReals(char* buffer, const std::vector<LaterReal>& reals);

// Writes full buffers of a writer's files on a thread of its own while the writer fills the next
// ones: a buffer's reals are formatted there too (formatting them is most of a record's cost),
// right before its bytes are written with write(2) at the file's offset. Buffers go out in the
// order handed over. Before the writer touches a file otherwise, or hands over the next buffer,
// it settles: every buffer out is written, and the first write that failed is told then, as the
// write's own failure, so that what fails is told in the order it happened, at the same record
// in every run.
class WriteBehind {
public:
    // One buffer of one file: what the writer hands over and gets back once it is written.
    struct Job {
        int fd = -1;
        std::vector<char> bytes;
        std::vector<LaterReal> reals;
        // Of the write that failed: its errno, or -1 where a write took no byte; 0 when none did.
        int error = 0;
        // The file's name in messages, and its state, which a failed write breaks.
        const std::string* shown = nullptr;
        bool* broken = nullptr;
    };

    // `threaded` false: hand() writes at once, on the caller's thread.
    explicit WriteBehind(bool threaded);
    ~WriteBehind();  // after every job handed over is written
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Hands `job` over to be formatted and written; it stays the caller's object, untouched by
    // the caller until settle() returns.
    void hand(Job& job);
    // Until every job handed over is written: the first whose write failed since the last
    // settle, or nothing.
    Job* settle();

    // Whether the writes go to a thread of their own: where the process may use two CPUs or more.
    static bool worthAThread();

private:
    static void run(Job& job);
    void work();

    bool threaded_;
    std::mutex mutex_;
    std::condition_variable handed_, written_;
    std::deque<Job*> queue_;
    std::size_t out_ = 0;         // jobs handed over and not yet written
    Job* firstFailed_ = nullptr;  // since the last settle
    bool stopping_ = false;
    std::thread thread_;  // started with the first job
};

}  // namespace host::gdal
