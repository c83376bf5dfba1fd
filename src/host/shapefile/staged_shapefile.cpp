#include "host/shapefile/staged_shapefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/fields.h"
#include "host/host_error.h"
#include "host/notices.h"
#include "host/shapefile/shapefile_check.h"
#include "host/shapefile/shapefile_parts.h"
#include "host/shapefile/shapefile_writer.h"
#include "host/shapefile/staging_folder.h"

namespace fs = std::filesystem;

namespace host::gdal {
namespace {

[[noreturn]] void fail(const std::string& what, std::int32_t number = err::kHostFailure) {
    throw HostError(number, "Quorvane.Host", what);
}

std::string errnoText() { return std::strerror(errno); }

// Removes a staging folder and its files, the owner file last: a folder that cannot be removed
// whole is still known as ours, and a later run removes it once this one has ended.
void removeFolder(const std::string& folder) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() != kStagingOwnerFile) files.push_back(it->path());
    }
    files.push_back(fs::path(folder) / kStagingOwnerFile);
    for (const auto& file : files) {
        if (ec) break;
        fs::remove(file, ec);
    }
    if (!ec) fs::remove(folder, ec);
    if (ec) notice("cannot remove the temporary folder " + folder + ": " + ec.message());
}

// Data written but not on disk can still fail to get there; fsync is where that shows. `flags`:
// O_NOFOLLOW for our own files, O_DIRECTORY for the chosen folder (which may be reached through a
// link).
bool syncToDisk(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    // A close that fails after the sync may still have lost what it was to write.
    if (::close(fd) != 0) return false;
    errno = error;
    return synced;
}

// Renames without replacing whatever is at `to`; where the file system cannot, a hard link
// refuses an existing name just the same, and where it has none either (FAT), a rename after
// looking leaves only a moment for another file to appear.
bool moveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno != EPERM && errno != EOPNOTSUPP) return false;
        struct stat st {};
        if (::lstat(to.c_str(), &st) == 0) {
            errno = EEXIST;
            return false;
        }
        return ::rename(from.c_str(), to.c_str()) == 0;
    }
    if (::unlink(from.c_str()) == 0) return true;
    const int error = errno;
    ::unlink(to.c_str());
    errno = error;
    return false;
}

// The files of the output in a staging folder by name, the .shp last: until it is there, there
// is no shapefile, so a reader finds nothing or the whole set.
std::vector<std::string> filesToMove(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name != kStagingOwnerFile) names.push_back(name);
    }
    if (ec) fail("Cannot list the temporary folder " + folder + ": " + ec.message());
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const bool aShp = fs::path(a).extension() == ".shp";
        const bool bShp = fs::path(b).extension() == ".shp";
        return aShp != bShp ? bShp : a < b;
    });
    return names;
}

}  // namespace

StagedShapefile::StagedShapefile(const std::string& folder, const std::string& base)
    : folder_(folder),
      base_(base),
      chosen_((fs::path(folder) / (base + ".shp")).string()),
      private_((removeLeftoverStagingFolders(folder), makeStagingFolder(folder))),
      written_((fs::path(private_) / base).string()) {}

StagedShapefile::~StagedShapefile() {
    writer_.reset();
    if (!kept_) removeFolder(private_);
}

void StagedShapefile::setWriter(std::unique_ptr<ShapefileWriter> writer) {
    writer_ = std::move(writer);
}

void StagedShapefile::setDbfLayout(std::int64_t headerLength, std::int64_t recordLength) {
    dbfHeader_ = headerLength;
    dbfRecord_ = recordLength;
}

void StagedShapefile::setEmptyWriter(std::function<void(const std::string&)> writer) {
    emptyWriter_ = std::move(writer);
}

std::optional<std::string> StagedShapefile::wouldPassLimit(std::uint64_t shapeBytes) const {
    return wouldPassLimit(shapeBytes, dbfHeader_, dbfRecord_);
}

std::optional<std::string> StagedShapefile::wouldPassLimit(std::uint64_t shapeBytes,
                                                           std::int64_t dbfHeader,
                                                           std::int64_t dbfRecord) const {
    const std::uint64_t limit = shapefileFileLimit();
    const auto next = static_cast<std::uint64_t>(records_) + 1;
    // The .dbf ends with a one-byte end-of-file mark.
    const struct {
        const char* extension;
        std::uint64_t size;
    } files[] = {
        {".shp", shpBytes_ + shapeBytes},
        {".shx", 100 + 8 * next},
        {".dbf",
         static_cast<std::uint64_t>(dbfHeader) + next * static_cast<std::uint64_t>(dbfRecord) + 1},
    };
    for (const auto& f : files) {
        if (f.size <= limit) continue;
        return "The shapefile takes no more records: with this one, " + base_ + f.extension +
               " would hold " + std::to_string(f.size) + " bytes, more than the " +
               std::to_string(limit) + " a shapefile's file may hold for the readers that open it";
    }
    return std::nullopt;
}

void StagedShapefile::noteWritten(std::uint64_t shapeBytes) {
    ++records_;
    shpBytes_ += shapeBytes;
}

std::string StagedShapefile::disagreement() const {
    // Of no records, GDAL completes the .dbf only as it closes it; what goes into place then is
    // the empty shapefile putInPlace writes and checks.
    if (records_ == 0 && !closed_ && !inPlace_ && emptyWriter_) return "";
    return shapefileDisagreement(inPlace_ ? shapefileBase(chosen_) : written_,
                                 shapefileBase(chosen_), records_);
}

void StagedShapefile::abandon(const std::string& why) {
    if (inPlace_ || kept_) return;
    abandoned_ = true;
    if (!why.empty()) notice(why + "; " + nothingInPlace());
}

std::string StagedShapefile::nothingInPlace() const {
    return "nothing is put in place at " + chosen_;
}

void StagedShapefile::putInPlace() {
    if (inPlace_) return;
    if (kept_) fail("The output is kept in " + private_ + "; it cannot be put in place again");
    if (abandoned_) fail("The output is incomplete; " + nothingInPlace());
    std::string from = private_;
    if (records_ == 0 && !closed_ && emptyWriter_) {
        const std::string empty = makeStagingFolder(folder_);
        try {
            emptyWriter_((fs::path(empty) / (base_ + ".shp")).string());
            const std::string problem = shapefileDisagreement((fs::path(empty) / base_).string(),
                                                              shapefileBase(chosen_), 0);
            if (!problem.empty()) fail("The empty shapefile is incomplete: " + problem);
        } catch (...) {
            removeFolder(empty);
            throw;
        }
        from = empty;
    }
    const auto dropEmpty = [&] {
        if (from != private_) removeFolder(from);
        from = private_;
    };
    // A failure leaves nothing under the chosen name; the folder goes with the files.
    const auto giveUp = [&](const std::string& why) {
        dropEmpty();
        abandoned_ = true;
        fail(why + "; " + nothingInPlace());
    };

    const std::vector<std::string> appeared = existingShapefileParts(chosen_);
    if (!appeared.empty()) {
        // Another program's files stand there now; ours, whole, wait for the user.
        std::string list;
        for (const auto& f : appeared) list += (list.empty() ? "" : ", ") + f;
        dropEmpty();
        kept_ = true;
        disownStagingFolder(private_);
        fail("The shapefile " + base_ + " cannot be put in place in " + folder_ + ": " + list +
                 " appeared while it was written; the output is kept in " + private_,
             err::kHostFileExists);
    }
    const std::vector<std::string> names = filesToMove(from);
    std::vector<struct stat> identities;
    for (const auto& name : names) {
        const std::string path = (fs::path(from) / name).string();
        struct stat st {};
        if (!syncToDisk(path, O_NOFOLLOW) || ::lstat(path.c_str(), &st) != 0) {
            const std::string why = errnoText();
            giveUp("Writing " + (fs::path(folder_) / name).string() + " to disk failed: " + why);
        }
        identities.push_back(st);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string target = (fs::path(folder_) / names[i]).string();
        if (moveNoReplace((fs::path(from) / names[i]).string(), target)) continue;
        const std::string why = errnoText();
        // Back out what moved; a file that cannot move back goes, when it is still ours.
        for (std::size_t back = 0; back < i; ++back) {
            const std::string moved = (fs::path(folder_) / names[back]).string();
            if (moveNoReplace(moved, (fs::path(from) / names[back]).string())) continue;
            struct stat st {};
            if (::lstat(moved.c_str(), &st) == 0 && st.st_dev == identities[back].st_dev &&
                st.st_ino == identities[back].st_ino && ::unlink(moved.c_str()) != 0) {
                notice("cannot remove " + moved + " of the incomplete output: " + errnoText());
            }
        }
        giveUp("Putting " + target + " in place failed: " + why);
    }
    dropEmpty();
    inPlace_ = true;
    if (!syncToDisk(folder_, O_DIRECTORY)) {
        const std::string why = errnoText();
        fail("Writing the folder " + folder_ + " to disk failed: " + why + "; " + chosen_ +
             " holds the " + std::to_string(records_) + (records_ == 1 ? " record" : " records") +
             " written, but a system crash may yet lose them");
    }
}

void StagedShapefile::closed(const std::vector<std::string>& atClose) {
    closed_ = true;
    for (const std::string& text : atClose) notice("closing " + chosen_ + ": " + text);
    if (kept_ || abandoned_) return;
    if (writer_) {
        // Our writer's files were checked before they went in place, and the summary reads
        // them again.
        if (inPlace_) return;
        try {
            writer_->finish();
        } catch (const HostError& e) {
            return abandon(e.description());
        }
    }
    // Nothing to put in place when GDAL made no file, or the folder has gone with the files.
    if (!inPlace_ && filesToMoveOrNone().empty()) return;
    const std::string problem = disagreement();
    if (!problem.empty() && !inPlace_) {
        return abandon(
            problem == reported_ ? "" : "the output " + chosen_ + " is incomplete: " + problem);
    }
    if (!problem.empty() && problem != reported_)
        notice("the output " + chosen_ + " is incomplete: " + problem);
    if (inPlace_) return;
    try {
        putInPlace();
    } catch (const HostError& e) {
        notice(e.description());
    }
}

std::vector<std::string> StagedShapefile::filesToMoveOrNone() const {
    std::error_code ec;
    if (!fs::exists(private_, ec)) return {};
    try {
        return filesToMove(private_);
    } catch (const HostError&) {
        return {};
    }
}

}  // namespace host::gdal
