#include "host/file_system.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "host/host_error.h"

namespace fs = std::filesystem;

namespace host {
namespace {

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
    throw HostError(err::kFileNotFound, "Quorvane.FileSystemObject", "File not found: " + what);
}

bool isReadOnly(const fs::path& p) {
    std::error_code ec;
    const auto perms = fs::status(p, ec).permissions();
    return !ec && (perms & fs::perms::owner_write) == fs::perms::none;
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
        deleteAll(
            matching(folder,
                     [&](const std::string& name) { return wildcardMatch(namePattern, name); }),
            pattern, force);
    }

    int DeleteFilesWithBaseName(const std::string& folder, const std::string& baseName,
                                bool force) override {
        const std::string prefix = baseName + ".";
        // The file of exactly that name goes too: it may be the chosen file itself.
        auto files = matching(folder, [&](const std::string& name) {
            return name == baseName || name.compare(0, prefix.size(), prefix) == 0;
        });
        deleteAll(files, (fs::path(folder) / prefix).string() + "*", force);
        return static_cast<int>(files.size());
    }

private:
    template <class Pred>
    static std::vector<fs::path> matching(const fs::path& folder, Pred pred) {
        std::vector<fs::path> out;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code tec;
            if (it->is_regular_file(tec) && pred(it->path().filename().string()))
                out.push_back(it->path());
        }
        return out;
    }

    static void deleteAll(const std::vector<fs::path>& files, const std::string& what, bool force) {
        if (files.empty()) fileNotFound(what);
        for (const auto& f : files) {
            if (isReadOnly(f) && !force) {
                throw HostError(err::kPermissionDenied, "Quorvane.FileSystemObject",
                                "Permission denied: " + f.string() + " is read-only");
            }
            std::error_code ec;
            if (!fs::remove(f, ec) || ec) {
                throw HostError(err::kPermissionDenied, "Quorvane.FileSystemObject",
                                "Permission denied: cannot delete " + f.string() +
                                    (ec ? " (" + ec.message() + ")" : ""));
            }
        }
    }
};

}  // namespace

Ref<IFileSystemObject> CreateFileSystemObject() { return std::make_shared<FileSystemObject>(); }

}  // namespace host
