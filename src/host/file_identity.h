#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace host {

// What makes a file the same file whatever path reaches it (a symbolic link, "..", a hard
// link, another spelling): its device and inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file `path` names, through symbolic links; nothing when there is none.
std::optional<FileIdentity> fileIdentity(const std::string& path);
// The identity of the directory entry itself: a symbolic link is not followed.
std::optional<FileIdentity> entryIdentity(const std::string& path);

// A file's kind in words for a message, from its mode (st_mode): "a regular file", "a folder",
// "a FIFO", "a socket", "a device", else "no regular file".
const char* fileKind(unsigned mode);
// The kind of what `path` names, through symbolic links, when it is neither a regular file nor a
// folder (reading a FIFO or a device may wait for ever, writing replaces it); empty when it is
// one of those or names nothing.
std::string specialFileKind(const std::string& path);

}  // namespace host
