// A library loaded with LD_PRELOAD that makes one system call of a program fail, as a full disk,
// a quota, a file size limit, a failing device or a table of open files at its end would:
//
//   FAILING_CALL        open, write, pwrite, close, fsync, rename (rename, renameat2, link) or
//                       read (read, and stdio's fread, which GDAL's file layer reads through:
//                       the read then gives half of what was asked, as a device failing
//                       midway does)
//   FAILING_CALL_AT     which of the calls of that kind fails, counting from 1
//   FAILING_CALL_ERRNO  the error it fails with: a number or a name (ENOSPC, EIO, …)
//   FAILING_CALL_PATH   only calls on paths holding this text count (for read, write, pwrite,
//                       close and fsync: on files opened through such a path); every path when
//                       unset
//   FAILING_CALL_LOG    a file that gets a line "call path" for every call that counts
//
// Only closes of files opened for writing or synced count: closing a file that was only read
// loses nothing. The library fails the call without making it.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

constexpr int kMaxFd = 65536;
constexpr unsigned char kTracked = 1, kWritten = 2;

std::atomic<unsigned char> tracked[kMaxFd];
std::atomic<long> counted{0};

// The next definition of `name`, the C library's, as a pointer of the type `F`.
template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int matches(const char* path) {
    const char* want = getenv("FAILING_CALL_PATH");
    return !want || !*want || (path && strstr(path, want) != NULL);
}

int errnoByName(const char* text) {
    const struct {
        const char* name;
        int value;
    } names[] = {{"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG},   {"EIO", EIO},
                 {"EMFILE", EMFILE}, {"ENFILE", ENFILE}, {"EACCES", EACCES}, {"EPERM", EPERM},
                 {"EROFS", EROFS},   {"EXDEV", EXDEV},   {"EINTR", EINTR}};
    for (const auto& n : names) {
        if (std::strcmp(n.name, text) == 0) return n.value;
    }
    return std::atoi(text);
}

void logCall(const char* call, const char* path) {
    const char* log = getenv("FAILING_CALL_LOG");
    if (!log || !*log) return;
    auto realOpen = real<int (*)(const char*, int, ...)>("open");
    auto realWrite = real<ssize_t (*)(int, const void*, size_t)>("write");
    auto realClose = real<int (*)(int)>("close");
    const int fd = realOpen(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char line[4200];
    const int n = snprintf(line, sizeof line, "%s %s\n", call, path ? path : "");
    if (n > 0) realWrite(fd, line, std::strlen(line));
    realClose(fd);
}

// Whether this call, one that counts, is the one to fail; errno is then set.
int failsNow(const char* call, const char* path) {
    const char* which = getenv("FAILING_CALL");
    if (!which || strcmp(which, call) != 0) return 0;
    logCall(call, path);
    const char* at = getenv("FAILING_CALL_AT");
    const char* error = getenv("FAILING_CALL_ERRNO");
    if (!at || !error) return 0;
    if (counted.fetch_add(1) + 1 != std::atol(at)) return 0;
    errno = errnoByName(error);
    return 1;
}

const char* fdPath(int fd, char* into, size_t room) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, into, room - 1);
    into[n > 0 ? n : 0] = '\0';
    return into;
}

int trackedFd(int fd) { return fd >= 0 && fd < kMaxFd && (tracked[fd] & kTracked); }

int opened(int fd, int flags, const char* path) {
    if (fd >= 0 && fd < kMaxFd) {
        const int writes = (flags & O_ACCMODE) != O_RDONLY;
        tracked[fd] =
            matches(path) ? static_cast<unsigned char>(kTracked | (writes ? kWritten : 0)) : 0;
    }
    return fd;
}

// `name`: open or open64, or with `at`, openat.
int openWith(const char* name, int at, int dirfd, const char* path, int flags, mode_t mode) {
    if (matches(path) && failsNow("open", path)) return -1;
    if (!at) {
        auto realOpen = real<int (*)(const char*, int, ...)>(name);
        return opened(realOpen(path, flags, mode), flags, path);
    }
    auto realOpenat = real<int (*)(int, const char*, int, ...)>(name);
    return opened(realOpenat(dirfd, path, flags, mode), flags, path);
}

int fdFails(const char* call, int fd) {
    if (!trackedFd(fd)) return 0;
    char path[4096];
    return failsNow(call, fdPath(fd, path, sizeof path));
}

int moveFails(const char* from) { return matches(from) && failsNow("rename", from); }

// Streams opened through a path that counts.
std::mutex streamsMutex;
std::map<FILE*, bool>& streams() {
    static auto* open = new std::map<FILE*, bool>;
    return *open;
}

FILE* openedStream(FILE* stream, const char* path) {
    if (stream && matches(path)) {
        const std::lock_guard<std::mutex> lock(streamsMutex);
        streams()[stream] = true;
    }
    return stream;
}

bool trackedStream(FILE* stream) {
    const std::lock_guard<std::mutex> lock(streamsMutex);
    return streams().count(stream) != 0;
}

}  // namespace

#define MODE_ARG(flags)                                \
    mode_t mode = 0;                                   \
    if ((flags) & (O_CREAT | __O_TMPFILE)) {           \
        va_list args;                                  \
        va_start(args, flags);                         \
        mode = static_cast<mode_t>(va_arg(args, int)); \
        va_end(args);                                  \
    }

extern "C" {

int open(const char* path, int flags, ...) {
    MODE_ARG(flags);
    return openWith("open", 0, AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
    MODE_ARG(flags);
    return openWith("open64", 0, AT_FDCWD, path, flags, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
    MODE_ARG(flags);
    return openWith("openat", 1, dirfd, path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t n) {
    if (fdFails("write", fd)) return -1;
    auto realWrite = real<ssize_t (*)(int, const void*, size_t)>("write");
    return realWrite(fd, data, n);
}

ssize_t pwrite(int fd, const void* data, size_t n, off_t offset) {
    if (fdFails("pwrite", fd)) return -1;
    auto realPwrite = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return realPwrite(fd, data, n, offset);
}
ssize_t pwrite64(int fd, const void* data, size_t n, off_t offset) {
    return pwrite(fd, data, n, offset);
}

int fsync(int fd) {
    if (fdFails("fsync", fd)) return -1;
    if (trackedFd(fd)) tracked[fd] |= kWritten;
    auto realFsync = real<int (*)(int)>("fsync");
    return realFsync(fd);
}

int close(int fd) {
    auto realClose = real<int (*)(int)>("close");
    if (trackedFd(fd) && (tracked[fd] & kWritten) && fdFails("close", fd)) {
        // The descriptor is gone all the same, as after a failed close on Linux.
        tracked[fd] = 0;
        realClose(fd);
        errno = errnoByName(getenv("FAILING_CALL_ERRNO"));
        return -1;
    }
    if (fd >= 0 && fd < kMaxFd) tracked[fd] = 0;
    return realClose(fd);
}

ssize_t read(int fd, void* data, size_t n) {
    auto realRead = real<ssize_t (*)(int, void*, size_t)>("read");
    if (fdFails("read", fd)) return -1;
    return realRead(fd, data, n);
}

FILE* fopen(const char* path, const char* mode) {
    return openedStream(real<FILE* (*)(const char*, const char*)>("fopen")(path, mode), path);
}
FILE* fopen64(const char* path, const char* mode) {
    return openedStream(real<FILE* (*)(const char*, const char*)>("fopen64")(path, mode), path);
}

size_t fread(void* data, size_t size, size_t count, FILE* stream) {
    auto realFread = real<size_t (*)(void*, size_t, size_t, FILE*)>("fread");
    if (size > 0 && trackedStream(stream) && failsNow("read", "stream")) {
        const int error = errno;
        const size_t got = realFread(data, size, count / 2, stream);
        errno = error;
        return got;
    }
    return realFread(data, size, count, stream);
}

int fclose(FILE* stream) {
    {
        const std::lock_guard<std::mutex> lock(streamsMutex);
        streams().erase(stream);
    }
    return real<int (*)(FILE*)>("fclose")(stream);
}

int rename(const char* from, const char* to) {
    if (moveFails(from)) return -1;
    auto realRename = real<int (*)(const char*, const char*)>("rename");
    return realRename(from, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    if (moveFails(from)) return -1;
    auto realRenameat2 = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return realRenameat2(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
    if (moveFails(from)) return -1;
    auto realLink = real<int (*)(const char*, const char*)>("link");
    return realLink(from, to);
}

}  // extern "C"
