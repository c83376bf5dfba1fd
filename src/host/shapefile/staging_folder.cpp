#include "host/shapefile/staging_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "host/host_error.h"
#include "host/notices.h"

namespace fs = std::filesystem;

namespace host::gdal {
namespace {

constexpr const char* kPrefix = ".quorvane-";
constexpr const char* kOwnerHeading = "quorvane staging folder";
constexpr std::size_t kRandomPart = 6;  // mkdtemp's
constexpr off_t kMostOwnerBytes = 4096;

// Who writes in a staging folder. A process id means something only on the system it ran on:
// the same boot and the same process-id namespace.
struct Owner {
    long pid = 0;
    std::string boot;
    std::string namespaceId;
    std::string host;
};

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

const Owner& thisProcess() {
    static const Owner self = [] {
        Owner o;
        o.pid = static_cast<long>(::getpid());
        o.boot = firstLine("/proc/sys/kernel/random/boot_id");
        char link[256] = {};
        const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
        if (n > 0) o.namespaceId.assign(link, static_cast<std::size_t>(n));
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) == 0) o.host = host;
        return o;
    }();
    return self;
}

std::string ownerText(const Owner& o) {
    return std::string(kOwnerHeading) + "\npid " + std::to_string(o.pid) + "\nboot " + o.boot +
           "\npidns " + o.namespaceId + "\nhost " + o.host + "\n";
}

std::optional<Owner> parseOwner(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kOwnerHeading) return std::nullopt;
    Owner o;
    bool pid = false;
    while (std::getline(in, line)) {
        const auto blank = line.find(' ');
        if (blank == std::string::npos) return std::nullopt;
        const std::string key = line.substr(0, blank), value = line.substr(blank + 1);
        if (key == "pid") {
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
                value.size() > 9)
                return std::nullopt;
            o.pid = std::stol(value);
            pid = true;
        } else if (key == "boot") {
            o.boot = value;
        } else if (key == "pidns") {
            o.namespaceId = value;
        } else if (key == "host") {
            o.host = value;
        }
    }
    if (!pid || o.pid <= 0) return std::nullopt;
    return o;
}

// True only when the owner provably no longer runs: on this boot, in this process-id namespace,
// its process is gone. A process of that id that runs (even a later one) keeps the folder.
bool ended(const Owner& o) {
    const Owner& self = thisProcess();
    if (o.boot.empty() || o.boot != self.boot) return false;
    if (o.namespaceId.empty() || o.namespaceId != self.namespaceId) return false;
    if (o.pid == self.pid) return false;
    return ::kill(static_cast<pid_t>(o.pid), 0) != 0 && errno == ESRCH;
}

// The process id a staging folder's name carries; nothing for any other name.
std::optional<long> pidInName(const std::string& name) {
    const std::size_t prefix = std::strlen(kPrefix);
    if (name.compare(0, prefix, kPrefix) != 0) return std::nullopt;
    const auto dash = name.find('-', prefix);
    if (dash == std::string::npos || dash == prefix || dash - prefix > 9 ||
        name.size() != dash + 1 + kRandomPart)
        return std::nullopt;
    const std::string digits = name.substr(prefix, dash - prefix);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    for (std::size_t i = dash + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return std::nullopt;
    }
    return std::stol(digits);
}

// A descriptor closed when it goes; only read from, so a failed close loses nothing.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// The names in the folder open at `dir`, without "." and "..".
std::optional<std::vector<std::string>> entries(int dir) {
    const int copy = ::dup(dir);
    if (copy < 0) return std::nullopt;
    DIR* list = ::fdopendir(copy);
    if (!list) {
        ::close(copy);
        return std::nullopt;
    }
    ::rewinddir(list);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* e = ::readdir(list)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const bool complete = errno == 0;
    ::closedir(list);
    if (!complete) return std::nullopt;
    return names;
}

// The owner a staging folder's owner file names, read without following a link; nothing when
// the file is not there, not ours or not of our making.
std::optional<Owner> readOwner(int dir) {
    Fd file(::openat(dir, kStagingOwnerFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_size > kMostOwnerBytes)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = ::read(file.fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    return parseOwner(text);
}

// Removes the staging folder `name` in the folder open at `parent` when it is provably the
// leftover of a run that ended: the owner's process id, or nothing.
std::optional<long> removeIfLeftover(int parent, const std::string& name, std::string& problem) {
    const std::optional<long> named = pidInName(name);
    if (!named) return std::nullopt;
    Fd dir(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (dir.fd < 0 || ::fstat(dir.fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return std::nullopt;
    const std::optional<Owner> owner = readOwner(dir.fd);
    if (!owner || owner->pid != *named || !ended(*owner)) return std::nullopt;
    const auto names = entries(dir.fd);
    if (!names) return std::nullopt;
    for (const std::string& n : *names) {
        struct stat entry {};
        // A folder inside is none of ours: the whole is left as it is.
        if (::fstatat(dir.fd, n.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISDIR(entry.st_mode))
            return std::nullopt;
    }
    // The owner file goes last, so that a folder left half removed is still known as ours.
    const auto unlinkOne = [&](const std::string& n) {
        if (::unlinkat(dir.fd, n.c_str(), 0) == 0 || errno == ENOENT) return true;
        problem = std::strerror(errno);
        return false;
    };
    for (const std::string& n : *names) {
        if (n != kStagingOwnerFile && !unlinkOne(n)) return named;
    }
    if (!unlinkOne(kStagingOwnerFile)) return named;
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        problem = std::strerror(errno);
    return named;
}

}  // namespace

std::string makeStagingFolder(const std::string& folder) {
    const Owner& self = thisProcess();
    std::string name =
        (fs::path(folder) / (kPrefix + std::to_string(self.pid) + "-XXXXXX")).string();
    const auto failed = [&](const std::string& why) {
        throw HostError(err::kHostFailure, "Quorvane.Host",
                        "Cannot write the shapefile in the folder " + folder + ": " + why);
    };
    if (!::mkdtemp(name.data())) failed(std::strerror(errno));
    const std::string owner = (fs::path(name) / kStagingOwnerFile).string();
    const std::string text = ownerText(self);
    const int fd =
        ::open(owner.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool written = fd >= 0;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        written = put > 0;
        if (written) done += static_cast<std::size_t>(put);
    }
    int error = errno;
    if (fd >= 0 && ::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(owner.c_str());
        ::rmdir(name.c_str());
        failed(std::strerror(error));
    }
    return name;
}

void disownStagingFolder(const std::string& path) {
    const std::string owner = (fs::path(path) / kStagingOwnerFile).string();
    if (::unlink(owner.c_str()) != 0 && errno != ENOENT)
        notice("cannot remove " + owner + ": " + std::strerror(errno));
}

void removeLeftoverStagingFolders(const std::string& folder) {
    Fd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.fd < 0) return;  // creating the staging folder tells what is wrong
    const auto names = entries(parent.fd);
    if (!names) return;
    for (const std::string& name : *names) {
        if (name.compare(0, std::strlen(kPrefix), kPrefix) != 0) continue;
        std::string problem;
        const std::optional<long> pid = removeIfLeftover(parent.fd, name, problem);
        if (!pid) continue;
        const std::string path = (fs::path(folder) / name).string();
        if (problem.empty()) {
            notice("removed the leftover folder " + path + " of a run that ended (process " +
                   std::to_string(*pid) + ")");
        } else {
            notice("cannot remove the leftover folder " + path + " of a run that ended (process " +
                   std::to_string(*pid) + "): " + problem);
        }
    }
}

}  // namespace host::gdal
