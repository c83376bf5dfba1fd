/*
 * Asks the system for a path's device and inode, or for its kind in words. Any failure of the
 * call, not just a missing file, gives no identity.
 */
#include "host/file_identity.h"

#include <sys/stat.h>

namespace host {
namespace {

std::optional<FileIdentity> identityOf(const struct stat& st) {
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

std::optional<FileIdentity> fileIdentity(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return identityOf(st);
}

std::optional<FileIdentity> entryIdentity(const std::string& path) {
    struct stat st {};
    // For a link to "roads.shp" this yields the link's own inode, where fileIdentity yields that
    // of "roads.shp".
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return identityOf(st);
}

const char* fileKind(unsigned mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "no regular file";
}

std::string specialFileKind(const std::string& path) {
    struct stat st {};
    // A failed call also gives the empty text, so an empty result does not prove that the file
    // exists.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return "";
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return "";
    return fileKind(st.st_mode);
}

}  // namespace host
