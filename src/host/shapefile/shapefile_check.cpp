#include "host/shapefile/shapefile_check.h"

#include <fcntl.h>
#include <ogr_geometry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

namespace host::gdal {
namespace {

std::atomic<std::uint64_t> limit{kShapefileFileLimit};

constexpr std::int64_t kMainHeader = 100;  // .shp and .shx
constexpr std::int64_t kIndexEntry = 8;
constexpr std::int32_t kFileCode = 9994;
constexpr std::int32_t kVersion = 1000;

std::int64_t bigEndian32(const unsigned char* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 24 |
                                     static_cast<std::uint32_t>(p[1]) << 16 |
                                     static_cast<std::uint32_t>(p[2]) << 8 | p[3]);
}

std::int64_t littleEndian32(const unsigned char* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[3]) << 24 |
                                     static_cast<std::uint32_t>(p[2]) << 16 |
                                     static_cast<std::uint32_t>(p[1]) << 8 | p[0]);
}

std::int64_t littleEndian16(const unsigned char* p) { return p[0] | p[1] << 8; }

// One file opened for reading; `problem` says why it could not be read.
class ReadFile {
public:
    ReadFile(std::string path, std::string shown) : shown_(std::move(shown)) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
            const std::string why = std::strerror(errno);
            problem_ = shown_ + " cannot be read: " + why;
            return;
        }
        size_ = st.st_size;
    }
    ~ReadFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    const std::string& problem() const { return problem_; }
    const std::string& shown() const { return shown_; }
    std::int64_t size() const { return size_; }

    // `n` bytes at `offset`, or nothing (with `problem` set) when they are not all there.
    bool read(std::int64_t offset, unsigned char* into, std::size_t n) {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got = ::pread(fd_, into + done, n - done, offset + done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                const std::string why = got < 0 ? std::string(": ") + std::strerror(errno) : "";
                problem_ = shown_ + " cannot be read at byte " +
                           std::to_string(offset + static_cast<std::int64_t>(done)) + why;
                return false;
            }
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    std::string shown_;
    std::string problem_;
    int fd_ = -1;
    std::int64_t size_ = 0;
};

std::string bytes(std::int64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// The .shp or .shx main header: the file's own length agrees with its size. The shape type it
// names, or nothing with `problem` set.
std::optional<std::int64_t> mainHeader(ReadFile& file, std::string& problem) {
    if (!file.problem().empty()) {
        problem = file.problem();
        return std::nullopt;
    }
    if (file.size() < kMainHeader) {
        problem = file.shown() + " holds " + bytes(file.size()) + ", less than its " +
                  bytes(kMainHeader) + " header";
        return std::nullopt;
    }
    std::array<unsigned char, kMainHeader> h{};
    if (!file.read(0, h.data(), h.size())) {
        problem = file.problem();
        return std::nullopt;
    }
    if (bigEndian32(&h[0]) != kFileCode || littleEndian32(&h[28]) != kVersion) {
        problem = file.shown() + " does not begin with a shapefile header";
        return std::nullopt;
    }
    const std::int64_t length = bigEndian32(&h[24]) * 2;
    if (length != file.size()) {
        problem = file.shown() + " holds " + bytes(file.size()) + ", but its header says " +
                  bytes(length);
        return std::nullopt;
    }
    return littleEndian32(&h[32]);
}

std::string checkShpAndShx(ReadFile& shp, ReadFile& shx, std::int64_t records) {
    std::string problem;
    const auto shpType = mainHeader(shp, problem);
    if (!shpType) return problem;
    const auto shxType = mainHeader(shx, problem);
    if (!shxType) return problem;
    if (*shpType != *shxType) {
        return shx.shown() + " names shape type " + std::to_string(*shxType) + ", " + shp.shown() +
               " shape type " + std::to_string(*shpType);
    }
    const std::int64_t entries = (shx.size() - kMainHeader) / kIndexEntry;
    if (shx.size() != kMainHeader + records * kIndexEntry) {
        return shx.shown() + " holds " + bytes(shx.size()) + " (" + std::to_string(entries) +
               " entries), but " + std::to_string(records) + " records were written";
    }
    std::int64_t end = kMainHeader;
    if (records > 0) {
        std::array<unsigned char, kIndexEntry> last{};
        if (!shx.read(shx.size() - kIndexEntry, last.data(), last.size())) return shx.problem();
        end = bigEndian32(&last[0]) * 2 + 8 + bigEndian32(&last[4]) * 2;
    }
    if (end != shp.size()) {
        return shx.shown() + " has its last record end at byte " + std::to_string(end) + ", but " +
               shp.shown() + " holds " + bytes(shp.size());
    }
    return "";
}

std::string checkDbf(ReadFile& dbf, std::int64_t records) {
    constexpr std::int64_t kHeaderStart = 32;
    if (!dbf.problem().empty()) return dbf.problem();
    if (dbf.size() < kHeaderStart) {
        return dbf.shown() + " holds " + bytes(dbf.size()) + ", less than a dBASE header";
    }
    std::array<unsigned char, kHeaderStart> h{};
    if (!dbf.read(0, h.data(), h.size())) return dbf.problem();
    const std::int64_t count = static_cast<std::uint32_t>(littleEndian32(&h[4]));
    const std::int64_t headerLength = littleEndian16(&h[8]);
    const std::int64_t recordLength = littleEndian16(&h[10]);
    if (count != records) {
        return dbf.shown() + " counts " + std::to_string(count) + " records in its header, but " +
               std::to_string(records) + " were written";
    }
    const std::int64_t expected = headerLength + records * recordLength;
    bool agrees = dbf.size() == expected;
    if (dbf.size() == expected + 1) {  // the optional end-of-file mark
        unsigned char mark = 0;
        if (!dbf.read(expected, &mark, 1)) return dbf.problem();
        agrees = mark == 0x1A;
    }
    if (!agrees) {
        return dbf.shown() + " holds " + bytes(dbf.size()) + ", but its header describes " +
               bytes(expected) + " (" + std::to_string(records) + " records of " +
               bytes(recordLength) + " after a header of " + bytes(headerLength) + ")";
    }
    return "";
}

// Parts and points as a shapefile record stores them.
void countShape(const OGRGeometry& g, std::uint64_t& parts, std::uint64_t& points) {
    switch (wkbFlatten(g.getGeometryType())) {
        case wkbPoint:
            ++points;
            return;
        case wkbLineString:
            ++parts;
            points += static_cast<std::uint64_t>(g.toLineString()->getNumPoints());
            return;
        case wkbPolygon:
            for (const OGRLinearRing* ring : *g.toPolygon()) {
                ++parts;
                points += static_cast<std::uint64_t>(ring->getNumPoints()) + 1;
            }
            return;
        default:
            if (const auto* collection = dynamic_cast<const OGRGeometryCollection*>(&g)) {
                for (const OGRGeometry* member : *collection) countShape(*member, parts, points);
            }
            return;
    }
}

}  // namespace

void setShapefileFileLimit(std::uint64_t bytes) {
    limit = bytes == 0 ? kShapefileFileLimit : bytes;
}

std::uint64_t shapefileFileLimit() { return limit; }

std::string shapefileDisagreement(const std::string& writtenBase, const std::string& shownBase,
                                  std::int64_t records) {
    ReadFile shp(writtenBase + ".shp", shownBase + ".shp");
    ReadFile shx(writtenBase + ".shx", shownBase + ".shx");
    ReadFile dbf(writtenBase + ".dbf", shownBase + ".dbf");
    // Every file's disagreement: a failed write usually shows in more than one.
    std::string problem = checkShpAndShx(shp, shx, records);
    const std::string dbfProblem = checkDbf(dbf, records);
    if (!dbfProblem.empty()) problem += (problem.empty() ? "" : "; ") + dbfProblem;
    return problem;
}

std::optional<DbfHeader> readDbfHeader(const std::string& path, const std::string& shown,
                                       std::string& problem) {
    constexpr std::int64_t kHeaderStart = 32, kDescriptor = 32, kNameBytes = 11;
    ReadFile dbf(path, shown);
    std::array<unsigned char, kHeaderStart> h{};
    if (!dbf.problem().empty())
        problem = dbf.problem();
    else if (dbf.size() < kHeaderStart)
        problem = shown + " holds " + bytes(dbf.size()) + ", less than a dBASE header";
    else if (!dbf.read(0, h.data(), h.size()))
        problem = dbf.problem();
    if (!problem.empty()) return std::nullopt;
    DbfHeader header;
    header.records = static_cast<std::uint32_t>(littleEndian32(&h[4]));
    const std::int64_t headerLength = littleEndian16(&h[8]);
    if (dbf.size() < headerLength) {
        problem = shown + " holds " + bytes(dbf.size()) + ", less than its header of " +
                  bytes(headerLength);
        return std::nullopt;
    }
    // Field descriptors follow the first 32 bytes up to the 0x0D terminator.
    std::array<unsigned char, kDescriptor> d{};
    for (std::int64_t at = kHeaderStart; at + 1 <= headerLength; at += kDescriptor) {
        if (!dbf.read(at, d.data(), 1)) break;
        if (d[0] == 0x0D) return header;
        if (at + kDescriptor > headerLength || !dbf.read(at, d.data(), d.size())) break;
        const auto* name = reinterpret_cast<const char*>(d.data());
        header.fields.emplace_back(name, ::strnlen(name, kNameBytes));
    }
    problem = dbf.problem().empty() ? shown + " has no end to its field descriptors within its " +
                                          bytes(headerLength) + " header"
                                    : dbf.problem();
    return std::nullopt;
}

std::uint64_t shapeRecordBytes(const OGRGeometry* geometry, int layerType) {
    constexpr std::uint64_t kRecordHeader = 8, kType = 4, kBox = 32, kCount = 4, kPart = 4;
    constexpr std::uint64_t kXY = 16, kRange = 16, kOrdinate = 8;
    if (!geometry || geometry->IsEmpty()) return kRecordHeader + kType;  // a null shape
    const auto type = static_cast<OGRwkbGeometryType>(layerType);
    const bool z = OGR_GT_HasZ(type) != 0;
    // A Z shape carries measures when the geometry has them; an M shape always does.
    const bool m = OGR_GT_HasM(type) != 0 || (z && geometry->IsMeasured());
    std::uint64_t parts = 0, points = 0;
    countShape(*geometry, parts, points);
    if (wkbFlatten(type) == wkbPoint) {
        return kRecordHeader + kType + kXY + (z ? kOrdinate : 0) + (m ? kOrdinate : 0);
    }
    std::uint64_t content = kType + kBox + kCount + points * kXY;
    if (wkbFlatten(type) != wkbMultiPoint) content += kCount + parts * kPart;
    if (z) content += kRange + points * kOrdinate;
    if (m) content += kRange + points * kOrdinate;
    return kRecordHeader + content;
}

}  // namespace host::gdal
