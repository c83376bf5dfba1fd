#include "host/file_system.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/host_error.h"
#include "host/shapefile_parts.h"

namespace fs = std::filesystem;

namespace host {
namespace {

constexpr const char* kSource = "Quorvane.FileSystemObject";

std::function<void(const std::string&)>& deletionListener() {
    static std::function<void(const std::string&)> listener;
    return listener;
}

// Case-sensitive match of "*" and "?" against a whole file name.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++, mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1, n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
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
    const fs::file_status entry = fs::symlink_status(file, ec);
    if (ec || entry.type() == fs::file_type::not_found) fileNotFound(file.string());
    if (entry.type() == fs::file_type::directory) permissionDenied(file.string() + " is a folder");
    if (entry.type() != fs::file_type::regular && entry.type() != fs::file_type::symlink) {
        permissionDenied(file.string() + " is not a regular file");
    }
    if (entry.type() == fs::file_type::regular && !force &&
        (entry.permissions() & fs::perms::owner_write) == fs::perms::none) {
        permissionDenied(file.string() + " is read-only");
    }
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
        return !path.empty() && fs::is_regular_file(path, ec);
    }

    void DeleteFile(const std::string& pattern, bool force) override {
        const fs::path full(pattern);
        const std::string namePattern = full.filename().string();
        const fs::path folder = full.has_parent_path() ? full.parent_path() : fs::path(".");
        std::vector<fs::path> files;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code tec;
            if (it->is_regular_file(tec) &&
                wildcardMatch(namePattern, it->path().filename().string()))
                files.push_back(it->path());
        }
        if (files.empty()) fileNotFound(pattern);
        deleteChecked(files, force);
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

void SetDeletionListener(std::function<void(const std::string& path)> listener) {
    deletionListener() = std::move(listener);
}

}  // namespace host
