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

}  // namespace host
