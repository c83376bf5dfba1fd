/*
 * Deletes files in two passes: every file is checked first, and removal starts only when all have
 * passed, so a refusal found by the checks leaves everything in place. A removal can still fail in
 * the second pass, and its error then lists what is already gone. One listener, shared by the
 * whole process, is told of each file after its removal.
 */
#include "host/file_system.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/host_error.h"
#include "host/shapefile/shapefile_parts.h"

namespace fs = std::filesystem;

namespace host {
namespace {

constexpr const char* kSource = "Quorvane.FileSystemObject";

// Holds the one listener, created empty on first use; the reference returned lets callers both set
// and call it.
std::function<void(const std::string&)>& deletionListener() {
    static std::function<void(const std::string&)> listener;
    return listener;
}

[[noreturn]] void fileNotFound(const std::string& what) {
    throw HostError(err::kFileNotFound, kSource, "File not found: " + what);
}

[[noreturn]] void permissionDenied(const std::string& why) {
    throw HostError(err::kPermissionDenied, kSource,
                    "Permission denied: " + why + "; nothing was deleted");
}

// Why `file` may not be deleted, checked before anything is.
void checkDeletable(const fs::path& file, bool force) {
    std::error_code ec;
    // Looks at the entry itself, so a link whose target is gone can still be deleted, and a link
    // to a folder is not refused as a folder.
    const fs::file_status entry = fs::symlink_status(file, ec);
    if (ec || entry.type() == fs::file_type::not_found) fileNotFound(file.string());
    if (entry.type() == fs::file_type::directory) permissionDenied(file.string() + " is a folder");
    if (entry.type() != fs::file_type::regular && entry.type() != fs::file_type::symlink) {
        permissionDenied(file.string() + " is not a regular file");
    }
    // This is the only check that force lifts; folders, special files and folder rights are
    // refused regardless.
    if (entry.type() == fs::file_type::regular && !force &&
        (entry.permissions() & fs::perms::owner_write) == fs::perms::none) {
        permissionDenied(file.string() + " is read-only");
    }
    // Removing an entry changes its folder, so the folder's write and search rights decide. A bare
    // name such as "a.txt" has no parent path and is checked against the current folder.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        permissionDenied("cannot delete " + file.string() + " (folder " + folder.string() + ": " +
                         std::strerror(errno) + ")");
    }
}

void deleteChecked(const std::vector<fs::path>& files, bool force) {
    for (const auto& f : files) checkDeletable(f, force);
    std::vector<std::string> deleted;
    for (const auto& f : files) {
        std::error_code ec;
        // remove returns false without an error when the entry is already gone, for example when
        // the list names it twice; that counts as a failure too.
        if (!fs::remove(f, ec) || ec) {
            std::string done;
            for (const auto& d : deleted) done += (done.empty() ? "" : ", ") + d;
            throw HostError(err::kPermissionDenied, kSource,
                            "Permission denied: cannot delete " + f.string() +
                                (ec ? " (" + ec.message() + ")" : "") +
                                (done.empty() ? "" : "; already deleted: " + done));
        }
        deleted.push_back(f.string());
        if (deletionListener()) deletionListener()(f.string());
    }
}

class FileSystemObject final : public IFileSystemObject {
public:
    bool FileExists(const std::string& path) override {
        std::error_code ec;
        // Follows links, so a link to a regular file counts; a folder or a failed query gives
        // false.
        return !path.empty() && fs::is_regular_file(path, ec);
    }

    std::vector<std::string> ShapefileFiles(const std::string& path) override {
        return existingShapefileParts(path);
    }

    void DeleteFiles(const std::vector<std::string>& files, bool force) override {
        deleteChecked(std::vector<fs::path>(files.begin(), files.end()), force);
    }
};

}  // namespace

Ref<IFileSystemObject> CreateFileSystemObject() { return std::make_shared<FileSystemObject>(); }

// Replaces the listener set before; an empty function ends the notifications.
void SetDeletionListener(std::function<void(const std::string& path)> listener) {
    deletionListener() = std::move(listener);
}

}  // namespace host
