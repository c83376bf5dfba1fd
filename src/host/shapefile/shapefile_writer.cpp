#include "host/shapefile/shapefile_writer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>

#include "host/host_error.h"
#include "host/shapefile/dbf_number.h"
#include "host/shapefile/write_behind.h"

namespace host::gdal {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr int kMainHeader = 100;
constexpr int kIndexEntry = 8;
constexpr std::int32_t kNullShape = 0;
// The driver cuts text at 254 bytes, and formats numbers into 254 characters at most (its
// buffer holds 255 and a terminator): a 255-wide field keeps a blank at its end.
constexpr int kMaxText = 254;
constexpr int kMaxFormatted = 254;
constexpr int kMaxPrinted = 255;
// The driver right-aligns integers in at most 31 characters (its buffer holds 32).
constexpr int kMaxIntegerPadding = 31;
constexpr int kFidWidth = 11;
// Records between the header boxes kept for a salvage: it reads at most that many back.
constexpr std::int64_t kCheckpointEvery = 4096;

[[noreturn]] void fail(const std::string& what) {
    throw HostError(err::kHostFailure, "Quorvane.Host", what);
}

// The system's reason; a file size limit (ulimit -f, with SIGXFSZ ignored) is named with its size.
std::string writeErrorText(int error) {
    std::string text = std::strerror(error);
    rlimit limit{};
    if (error == EFBIG && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        text += ": the file size limit of the process (ulimit -f) is " +
                std::to_string(limit.rlim_cur) + " bytes";
    return text;
}

// "Doing the file failed: why"; `error` is errno, or -1 where a write took no byte.
std::string failureText(const char* doing, const std::string& shown, int error) {
    return std::string(doing) + " " + shown +
           " failed: " + (error < 0 ? "no byte was taken" : writeErrorText(error));
}

void putLE32(char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(v >> (8 * i));
}
void putBE32(char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(v >> (24 - 8 * i));
}
void putLE16(char* at, std::uint32_t v) {
    at[0] = static_cast<char>(v);
    at[1] = static_cast<char>(v >> 8);
}
void putDouble(char* at, double v) {
    auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) at[i] = static_cast<char>(bits >> (8 * i));
}

// Right-aligns `text` in `width` characters as printf's "%*s" does (longer text stays whole):
// the characters written.
std::size_t rightAligned(char* at, std::string_view text, int width) {
    const std::size_t pad = text.size() < static_cast<std::size_t>(width)
                                ? static_cast<std::size_t>(width) - text.size()
                                : 0;
    std::memset(at, ' ', pad);
    std::memcpy(at + pad, text.data(), text.size());
    return pad + text.size();
}

// The bytes of `text` the driver writes: all, or 254 cut where no UTF-8 sequence is split.
std::size_t textLength(const std::string& text) {
    std::size_t n = text.size();
    if (n <= kMaxText) return n;
    n = kMaxText;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

void expand(double (&min)[4], double (&max)[4], int axis, double v) {
    // As the driver compares: an equal value replaces the bound, so of -0 and 0 the last counts.
    min[axis] = min[axis] < v ? min[axis] : v;
    max[axis] = max[axis] > v ? max[axis] : v;
}

}  // namespace

// One file written front to back through a buffer; headers are patched in place. A full buffer
// goes out through the writer's WriteBehind while the next fills; anything else done to the file
// settles the writes first, telling a write of any of the writer's files that failed.
class ShapefileWriter::File {
public:
    // `behind`: where its full buffers go; a file without one is written straight through, with
    // no buffer.
    File(std::string path, std::string shown, WriteBehind* behind)
        : shown_(std::move(shown)), capacity_(behind ? kBufferBytes : 0), behind_(behind) {
        // Never through a file or link already there: the staging folder is ours alone.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            const std::string why = writeErrorText(errno);
            fail("Creating " + shown_ + " failed: " + why);
        }
        buffer_.reserve(capacity_);
        out_.shown = &shown_;
        out_.broken = &broken_;
    }
    ~File() {
        if (behind_) behind_->settle();
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // The file's length once what is buffered is written.
    std::uint64_t end() const { return written_ + buffer_.size(); }

    // Room for `n` more bytes in the buffer, flushing it first where it has too little: where
    // they go; nothing for bytes that are written straight through.
    char* appendSpace(std::size_t n) {
        if (buffer_.size() + n > capacity_) flush();
        if (n > capacity_) return nullptr;
        const std::size_t at = buffer_.size();
        buffer_.resize(at + n);  // within the capacity reserved: the buffer never moves
        return buffer_.data() + at;
    }

    // The texts of reals placed in the bytes appended at `record` (their offsets within it),
    // made before they are written.
    void formatLater(const char* record, const std::vector<LaterReal>& reals) {
        const std::size_t first = reals_.size();
        reals_.insert(reals_.end(), reals.begin(), reals.end());
        const auto base = static_cast<std::uint32_t>(record - buffer_.data());
        for (std::size_t i = first; i < reals_.size(); ++i) reals_[i].offset += base;
    }

    void append(const char* data, std::size_t n) {
        if (buffer_.size() + n > capacity_) flush();
        if (n > capacity_) {
            settle();
            writeAll(data, n);
            return;
        }
        buffer_.insert(buffer_.end(), data, data + n);
    }

    void flush() {
        if (buffer_.empty()) return;
        settle();
        if (broken_) fail(shown_ + " is incomplete: an earlier write to it failed");
        out_.fd = fd_;
        out_.bytes.swap(buffer_);
        out_.reals.swap(reals_);
        written_ += out_.bytes.size();
        behind_->hand(out_);
        buffer_.clear();
        buffer_.reserve(capacity_);
        reals_.clear();
    }

    void putAt(std::uint64_t offset, const char* data, std::size_t n) {
        settle();
        std::size_t done = 0;
        while (done < n) {
            const ssize_t put =
                ::pwrite(fd_, data + done, n - done, static_cast<off_t>(offset + done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) failed("Writing", put);
            done += static_cast<std::size_t>(put);
        }
    }

    void readAt(std::uint64_t offset, char* into, std::size_t n) {
        settle();
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got =
                ::pread(fd_, into + done, n - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) failed("Reading", got);
            done += static_cast<std::size_t>(got);
        }
    }

    // After a rewrite in place: appending goes on at `length`.
    void continueAt(std::uint64_t length) {
        flush();
        settle();
        if (::lseek(fd_, static_cast<off_t>(length), SEEK_SET) < 0) failed("Writing", -1);
        written_ = length;
    }

    bool broken() const { return broken_; }

    // The file's size on disk, whatever a failed write left of it.
    std::uint64_t sizeOnDisk() {
        settleQuietly();
        struct stat st {};
        if (::fstat(fd_, &st) != 0) failed("Reading", -1);
        return static_cast<std::uint64_t>(st.st_size);
    }

    // Cuts the file to `length`, dropping what is buffered; appending goes on there.
    void cutTo(std::uint64_t length) {
        settleQuietly();
        buffer_.clear();
        reals_.clear();
        if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) failed("Cutting", -1);
        if (::lseek(fd_, static_cast<off_t>(length), SEEK_SET) < 0) failed("Cutting", -1);
        written_ = length;
        broken_ = false;
    }

    void close(bool toDisk) {
        flush();
        settle();
        if (toDisk && ::fsync(fd_) != 0) failed("Writing to disk", -1);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) failed("Closing", -1);
    }

private:
    // Waits for every buffer out, and fails as the first write of them that failed would have.
    void settle() {
        if (const WriteBehind::Job* job = settleQuietly())
            fail(failureText("Writing", *job->shown, job->error));
    }
    // The same, the failure kept to the file's state: the job whose write failed, or nothing.
    WriteBehind::Job* settleQuietly() {
        if (!behind_) return nullptr;
        WriteBehind::Job* job = behind_->settle();
        if (job) *job->broken = true;
        return job;
    }

    void writeAll(const char* data, std::size_t n) {
        if (const int error = writeFully(fd_, data, n)) {
            broken_ = true;
            fail(failureText("Writing", shown_, error));
        }
        written_ += n;
    }

    // After a call that gave `result` (0: no byte was taken; else errno tells).
    [[noreturn]] void failed(const char* doing, ssize_t result) {
        broken_ = true;
        fail(failureText(doing, shown_, result == 0 ? -1 : errno));
    }

    std::string shown_;
    std::size_t capacity_;
    WriteBehind* behind_;
    int fd_ = -1;
    std::vector<char> buffer_;
    std::vector<LaterReal> reals_;  // placed in buffer_
    WriteBehind::Job out_;          // the buffer handed over last
    std::uint64_t written_ = 0;     // bytes written or out
    bool broken_ = false;
};

// The type a field is refused as, by GDAL's name for it.
static const char* kindName(DbfField::Kind kind) {
    switch (kind) {
        case DbfField::Kind::Integer:
            return "Integer";
        case DbfField::Kind::Real:
            return "Real";
        case DbfField::Kind::Text:
            return "String";
        case DbfField::Kind::Date:
            return "Date";
    }
    return "?";
}

ShapefileWriter::ShapefileWriter(std::string writtenBase, std::string shownBase, ShapeType type,
                                 const std::vector<DbfField>& fields, const std::string& prj)
    : shown_(std::move(shownBase)), type_(type) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const DbfField& f = fields[i];
        const int index = static_cast<int>(i);
        Field field{Field::Kind::Text, 'C', f.width, 0, index};
        switch (f.kind) {
            case DbfField::Kind::Integer:
                field = {Field::Kind::Integer, 'N', f.width, 0, index};
                break;
            case DbfField::Kind::Real:
                field = {Field::Kind::Real, 'N', f.width, f.decimals, index, f.float32};
                break;
            case DbfField::Kind::Text:
                break;
            case DbfField::Kind::Date:
                field = {Field::Kind::Date, 'D', 8, 0, index};
                break;
        }
        if (field.width < 1 || field.width > 255 || f.name.empty() || f.name.size() > 10 ||
            field.decimals < 0 || field.decimals > 255) {
            raiseHost(err::kHostInvalidArgument, "The field " + f.name + " (" + kindName(f.kind) +
                                                     ", width " + std::to_string(f.width) +
                                                     ") cannot be written to " + shown_ + ".dbf");
        }
        names_.push_back(f.name);
        fields_.push_back(field);
    }
    valueCount_ = fields_.size();
    // A table of no fields gets "FID" with the first record, as the driver adds it.
    pending_.reserve(std::max<std::size_t>(fields_.size(), 1));

    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    date_[0] = static_cast<unsigned char>(utc.tm_year);
    date_[1] = static_cast<unsigned char>(utc.tm_mon + 1);
    date_[2] = static_cast<unsigned char>(utc.tm_mday);

    behind_ = std::make_unique<WriteBehind>(WriteBehind::worthAThread());
    shp_ = std::make_unique<File>(writtenBase + ".shp", shown_ + ".shp", behind_.get());
    shx_ = std::make_unique<File>(writtenBase + ".shx", shown_ + ".shx", behind_.get());
    dbf_ = std::make_unique<File>(writtenBase + ".dbf", shown_ + ".dbf", behind_.get());
    const auto small = [&](const char* extension, const std::string& text) {
        File file(writtenBase + extension, shown_ + extension, nullptr);
        file.append(text.data(), text.size());
        file.close(false);  // the staging code flushes every file to disk before the move
    };
    small(".cpg", "UTF-8");
    if (!prj.empty()) small(".prj", prj);

    const char header[kMainHeader] = {};
    shp_->append(header, sizeof header);
    shx_->append(header, sizeof header);
    header_.assign(static_cast<std::size_t>(dbfHeaderLength()), '\0');
    dbf_->append(header_.data(), header_.size());
    writeOut();
}

// The files wait for their buffers out before they close, and then the writing thread ends.
ShapefileWriter::~ShapefileWriter() = default;

std::int64_t ShapefileWriter::dbfHeaderLength() const {
    return 32 + 32 * static_cast<std::int64_t>(fields_.size()) + 1;
}

std::int64_t ShapefileWriter::dbfRecordLength() const {
    std::int64_t length = 1;
    for (const Field& f : fields_) length += f.width;
    return length;
}

void ShapefileWriter::requireOpen() const {
    if (finished_) fail("The shapefile " + shown_ + ".shp is complete; it takes no more records");
    if (salvaged_) {
        fail("The shapefile " + shown_ +
             ".shp holds the records written before a write failed; it takes no more");
    }
}

ShapefileWriter::RecordSizes ShapefileWriter::prepare(const LineRecord& record) {
    requireOpen();
    prepared_ = false;
    notWritten_.clear();
    deferred_.clear();
    if (record.values.size() != valueCount_) {
        fail("A record of " + std::to_string(record.values.size()) + " values for the " +
             std::to_string(valueCount_) + " fields of " + shown_ + ".dbf");
    }
    formatShape(record.shape);
    formatAttributes(record.values);
    prepared_ = true;
    RecordSizes sizes;
    sizes.shpBytes = shape_.size();
    sizes.dbfHeader = 32 + 32 * static_cast<std::int64_t>(pending_.size()) + 1;
    sizes.dbfRecord = static_cast<std::int64_t>(record_.size());
    return sizes;
}

void ShapefileWriter::formatShape(const LineShape& line) {
    partRanges_.clear();
    shapeNull_ = line.vertices.empty();
    if (shapeNull_) {
        shape_.resize(12);
        putBE32(shape_.data(), static_cast<std::uint32_t>(records_ + 1));
        putBE32(shape_.data() + 4, 2);
        putLE32(shape_.data() + 8, kNullShape);
        return;
    }
    // Parts of no vertices are left out, as the driver leaves out empty lines.
    const bool z = type_ == ShapeType::PolyLineZ;
    const std::size_t total = line.vertices.size();
    const std::size_t starts = std::max<std::size_t>(line.parts.size(), 1);
    std::size_t vertices = 0;
    for (std::size_t k = 0; k < starts; ++k) {
        const std::size_t first =
            line.parts.empty() ? 0 : std::min<std::size_t>(line.parts[k], total);
        const std::size_t end =
            k + 1 < line.parts.size() ? std::min<std::size_t>(line.parts[k + 1], total) : total;
        if (end <= first) continue;
        partRanges_.emplace_back(first, end);
        vertices += end - first;
    }
    // The record's box, every vertex checked on the way: the first vertex sets it.
    bool firstVertex = true;
    for (const auto& [first, end] : partRanges_) {
        for (std::size_t i = first; i < end; ++i) {
            const Vertex& v = line.vertices[i];
            const double p[3] = {v.x, v.y, z ? v.z : 0.0};
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
                fail("A coordinate of the line is not a finite number (vertex " +
                     std::to_string(i - first + 1) + "), which a shapefile cannot hold");
            }
            if (firstVertex) {
                shapeBounds_ = Bounds{};
                for (int a = 0; a < 3; ++a) shapeBounds_.min[a] = shapeBounds_.max[a] = p[a];
                firstVertex = false;
            }
            for (int a = 0; a < 3; ++a) expand(shapeBounds_.min, shapeBounds_.max, a, p[a]);
        }
    }

    const std::size_t parts = partRanges_.size();
    std::size_t bytes = 8 + 4 + 32 + 4 + 4 + 4 * parts + 16 * vertices;
    if (z) bytes += 16 + 8 * vertices;
    shape_.resize(bytes);
    char* at = shape_.data();
    putBE32(at, static_cast<std::uint32_t>(records_ + 1));
    putBE32(at + 4, static_cast<std::uint32_t>((bytes - 8) / 2));
    putLE32(at + 8, static_cast<std::uint32_t>(type_));
    putDouble(at + 12, shapeBounds_.min[0]);
    putDouble(at + 20, shapeBounds_.min[1]);
    putDouble(at + 28, shapeBounds_.max[0]);
    putDouble(at + 36, shapeBounds_.max[1]);
    putLE32(at + 44, static_cast<std::uint32_t>(parts));
    putLE32(at + 48, static_cast<std::uint32_t>(vertices));
    at += 52;
    std::uint32_t start = 0;
    for (const auto& [first, end] : partRanges_) {
        putLE32(at, start);
        at += 4;
        start += static_cast<std::uint32_t>(end - first);
    }
    for (const auto& [first, end] : partRanges_) {
        for (std::size_t i = first; i < end; ++i, at += 16) {
            putDouble(at, line.vertices[i].x);
            putDouble(at + 8, line.vertices[i].y);
        }
    }
    if (z) {
        putDouble(at, shapeBounds_.min[2]);
        putDouble(at + 8, shapeBounds_.max[2]);
        at += 16;
        for (const auto& [first, end] : partRanges_) {
            for (std::size_t i = first; i < end; ++i, at += 8) putDouble(at, line.vertices[i].z);
        }
    }
}

void ShapefileWriter::formatAttributes(std::span<const DbfValue> values) {
    pending_ = fields_;
    if (pending_.empty() && records_ == 0 && names_.empty()) {
        pending_.push_back({Field::Kind::Fid, 'N', kFidWidth, 0, -1});
    }
    // Widen first what the record's values need, as the driver grows a field before it writes.
    std::size_t length = 1;
    for (Field& f : pending_) {
        const DbfValue* value = f.index >= 0 ? &values[static_cast<std::size_t>(f.index)] : nullptr;
        const bool set = value && !value->null;
        if (set && f.kind == Field::Kind::Integer) {
            char digits[24];
            const auto r = std::to_chars(digits, digits + sizeof digits, value->integer);
            f.width = std::max(f.width, static_cast<int>(r.ptr - digits));
        } else if (set && f.kind == Field::Kind::Text) {
            const std::size_t n = textLength(value->text);
            f.width = std::max(f.width, static_cast<int>(n));
        }
        length += static_cast<std::size_t>(f.width);
    }
    record_.resize(length);
    std::memset(record_.data(), ' ', length);
    char* at = record_.data() + 1;
    static const DbfValue kNone;
    for (const Field& f : pending_) {
        formatField(f.index >= 0 ? values[static_cast<std::size_t>(f.index)] : kNone, f, at);
        at += f.width;
    }
}

void ShapefileWriter::formatField(const DbfValue& value, const Field& f, char* at) {
    const auto notWritten = [&](const std::string& what) {
        notWritten_ += (notWritten_.empty() ? "" : "; ") + what;
    };
    const auto fieldName = [&]() -> const std::string& {
        return names_[static_cast<std::size_t>(f.index)];
    };
    // What the driver prints with "%W.Df" into its buffer, W at most 254, the text cut at 255;
    // text wider than the field is cut to it.
    const auto printNumber = [&](double v, int decimals) {
        char text[kRealTextRoom];
        std::size_t n = fixedText(text, v, decimals);
        if (n <= static_cast<std::size_t>(f.width) && f.width <= kMaxFormatted) {
            // The common case: right-aligned in the field as it is.
            const std::size_t pad = static_cast<std::size_t>(f.width) - n;
            std::memset(at, ' ', pad);
            std::memcpy(at + pad, text, n);
            return true;
        }
        char printed[2 * kMaxPrinted];
        n = rightAligned(printed, std::string_view(text, std::min<std::size_t>(n, kMaxPrinted)),
                         std::min(f.width, kMaxFormatted));
        n = std::min<std::size_t>(n, kMaxPrinted);
        const bool fits = n <= static_cast<std::size_t>(f.width);
        std::memcpy(at, printed, std::min<std::size_t>(n, static_cast<std::size_t>(f.width)));
        return fits;
    };

    if (f.kind == Field::Kind::Fid) {
        printNumber(static_cast<double>(records_), 0);
        return;
    }
    if (value.null) {
        const char fill = f.type == 'N' ? '*' : f.type == 'D' ? '0' : ' ';
        std::memset(at, fill, static_cast<std::size_t>(f.width));
        return;
    }
    switch (f.kind) {
        case Field::Kind::Integer: {
            char digits[24];
            const auto r = std::to_chars(digits, digits + sizeof digits, value.integer);
            rightAligned(at, std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)),
                         std::min(f.width, kMaxIntegerPadding));
            return;
        }
        case Field::Kind::Real: {
            // A real field's value as it is, without looking its definition up again.
            const double v = value.real;
            // 18 digits, as the driver's warning shows the value.
            const auto shown = [v] {
                char text[32];
                const auto r =
                    std::to_chars(text, text + sizeof text, v, std::chars_format::general, 18);
                return std::string(text, r.ptr);
            };
            if (f.decimals == 0 && std::fabs(v) > 9007199254740992.0) {
                notWritten("the value " + shown() + " of field " + fieldName() +
                           ", of no decimals, is bigger than 2^53: digits are lost");
            }
            // The text that reads back as the value where the width holds one; the value rules
            // refused any other before it came here. Where it surely fits, it is made later, by
            // the thread that writes the buffer, once the record is in it.
            if (f.width <= kMaxFormatted &&
                (value.realFits ||
                 dbfRealFit(v, f.width, f.decimals, f.float32) != DbfReal::Fit::TooWide)) {
                deferred_.push_back({v, static_cast<std::uint32_t>(at - record_.data()),
                                     static_cast<std::uint8_t>(f.width),
                                     static_cast<std::uint8_t>(f.decimals), f.float32});
                return;
            }
            char text[kRealTextRoom];
            const DbfReal real = dbfRealText(text, v, f.width, f.decimals, f.float32);
            if (real.fit != DbfReal::Fit::TooWide && f.width <= kMaxFormatted) {
                rightAligned(at, std::string_view(text, real.length), f.width);
                return;
            }
            if (!printNumber(v, f.decimals)) {
                notWritten("the value " + shown() + " of field " + fieldName() +
                           " does not fit its " + std::to_string(f.width) + " characters");
            }
            return;
        }
        case Field::Kind::Text: {
            const std::size_t n = textLength(value.text);
            std::memcpy(at, value.text.data(), n);
            if (n != value.text.size()) {
                notWritten("the text of field " + fieldName() + " was cut to " + std::to_string(n) +
                           " bytes");
            }
            return;
        }
        case Field::Kind::Date: {
            const int year = value.year, month = value.month, day = value.day;
            if (year < 0 || year > 9999) {
                notWritten("the year " + std::to_string(year) + " of field " + fieldName() +
                           " is no dBASE date; the field is left blank");
            } else if (year == 0 && month == 0 && day == 0) {
                std::memset(at, '0', static_cast<std::size_t>(f.width));
            } else {
                printNumber(year * 10000.0 + month * 100 + day, 0);
            }
            return;
        }
        case Field::Kind::Fid:
            return;
    }
}

std::string ShapefileWriter::append() {
    requireOpen();
    if (!prepared_) fail("No record of " + shown_ + ".shp is prepared");
    prepared_ = false;
    bool widened = pending_.size() != fields_.size();
    for (std::size_t i = 0; !widened && i < fields_.size(); ++i)
        widened = pending_[i].width != fields_[i].width;
    if (widened) widenDbf();

    char entry[kIndexEntry];
    putBE32(entry, static_cast<std::uint32_t>(shpLength_ / 2));
    putBE32(entry + 4, static_cast<std::uint32_t>((shape_.size() - 8) / 2));
    shp_->append(shape_.data(), shape_.size());
    shx_->append(entry, sizeof entry);
    if (deferred_.empty()) {
        dbf_->append(record_.data(), record_.size());
    } else if (char* place = dbf_->appendSpace(record_.size())) {
        std::memcpy(place, record_.data(), record_.size());
        dbf_->formatLater(place, deferred_);
    } else {
        // A record wider than the buffer goes straight to the file: its texts are made here.
        formatReals(record_.data(), deferred_);
        dbf_->append(record_.data(), record_.size());
    }

    // The header's box: the first record sets it (a null one to zeros), every vertex widens it;
    // M is always 0 here.
    // The record's box widens it as its vertices would one by one: of equal values (-0 and 0)
    // the last vertex's counts, and the record's box holds that one.
    if (records_ == 0) bounds_ = Bounds{};
    if (!shapeNull_) {
        if (records_ == 0) {
            for (int a = 0; a < 3; ++a) bounds_.min[a] = bounds_.max[a] = shapeBounds_.min[a];
        }
        for (int a = 0; a < 3; ++a) {
            expand(bounds_.min, bounds_.max, a, shapeBounds_.min[a]);
            expand(bounds_.min, bounds_.max, a, shapeBounds_.max[a]);
        }
        expand(bounds_.min, bounds_.max, 3, 0.0);
    }
    shpLength_ += shape_.size();
    ++records_;
    if (records_ % kCheckpointEvery == 0) checkpoints_.push_back({records_, shpLength_, bounds_});
    return notWritten_;
}

void ShapefileWriter::widenDbf() {
    // Records move towards the end, so the rewrite goes from the last back to the first, a
    // chunk at a time: nothing is overwritten before it is read.
    const std::int64_t oldHeader = dbfHeaderLength(), oldLength = dbfRecordLength();
    const std::vector<Field> old = fields_;
    widening_ = true;  // until the header describes the records again
    fields_ = pending_;
    if (names_.size() < fields_.size()) names_.push_back("FID");
    const std::int64_t newHeader = dbfHeaderLength(), newLength = dbfRecordLength();
    dbf_->flush();
    const std::int64_t chunk =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(kBufferBytes) / newLength);
    std::vector<char> in(static_cast<std::size_t>(chunk * oldLength));
    std::vector<char> out(static_cast<std::size_t>(chunk * newLength));
    for (std::int64_t end = records_; end > 0;) {
        const std::int64_t start = std::max<std::int64_t>(0, end - chunk);
        const std::int64_t count = end - start;
        dbf_->readAt(static_cast<std::uint64_t>(oldHeader + start * oldLength), in.data(),
                     static_cast<std::size_t>(count * oldLength));
        for (std::int64_t r = 0; r < count; ++r) {
            const char* from = in.data() + r * oldLength;
            char* to = out.data() + r * newLength;
            *to++ = *from++;
            for (std::size_t i = 0; i < fields_.size(); ++i) {
                const auto was = static_cast<std::size_t>(old[i].width);
                const auto now = static_cast<std::size_t>(fields_[i].width);
                const std::size_t more = now - was;
                const std::string_view value(from, was);
                if (more == 0) {
                    std::memcpy(to, from, was);
                } else if (fields_[i].type != 'N') {
                    std::memcpy(to, from, was);
                    std::memset(to + was, ' ', more);
                } else if (value.front() == '*' ||
                           value.find_first_not_of(' ') == std::string_view::npos) {
                    std::memset(to, '*', now);  // a null number stays null
                } else {
                    std::memset(to, ' ', more);
                    std::memcpy(to + more, from, was);
                }
                from += was;
                to += now;
            }
        }
        dbf_->putAt(static_cast<std::uint64_t>(newHeader + start * newLength), out.data(),
                    static_cast<std::size_t>(count * newLength));
        end = start;
    }
    dbf_->continueAt(static_cast<std::uint64_t>(newHeader + records_ * newLength));
    writeDbfHeader();
    widening_ = false;
}

void ShapefileWriter::writeDbfHeader() {
    std::vector<char>& h = header_;
    h.assign(static_cast<std::size_t>(dbfHeaderLength()), '\0');
    h[0] = 0x03;
    std::memcpy(h.data() + 1, date_, 3);
    putLE32(h.data() + 4, static_cast<std::uint32_t>(records_));
    putLE16(h.data() + 8, static_cast<std::uint32_t>(dbfHeaderLength()));
    putLE16(h.data() + 10, static_cast<std::uint32_t>(dbfRecordLength()));
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        char* d = h.data() + 32 + 32 * i;
        std::memcpy(d, names_[i].data(), names_[i].size());
        d[11] = fields_[i].type;
        d[16] = static_cast<char>(fields_[i].width);
        d[17] = static_cast<char>(fields_[i].decimals);
    }
    h.back() = 0x0D;
    dbf_->putAt(0, h.data(), h.size());
}

void ShapefileWriter::mainHeader(char* h) const {
    std::memset(h, 0, kMainHeader);
    putBE32(h, 9994);
    putLE32(h + 28, 1000);
    putLE32(h + 32, static_cast<std::uint32_t>(type_));
    putDouble(h + 36, bounds_.min[0]);
    putDouble(h + 44, bounds_.min[1]);
    putDouble(h + 52, bounds_.max[0]);
    putDouble(h + 60, bounds_.max[1]);
    putDouble(h + 68, bounds_.min[2]);
    putDouble(h + 76, bounds_.max[2]);
    putDouble(h + 84, bounds_.min[3]);
    putDouble(h + 92, bounds_.max[3]);
}

void ShapefileWriter::sync() {
    if (salvaged_) return;  // whole already
    requireOpen();
    writeOut();
}

void ShapefileWriter::writeOut() { completeHeaders(false); }

bool ShapefileWriter::writeFailed() const {
    return shp_->broken() || shx_->broken() || dbf_->broken();
}

void ShapefileWriter::completeHeaders(bool dbfMarkOptional) {
    // Every file is completed that can be, so that a failure shows only in the file it hit: a
    // header is completed only over the records that reached the file.
    std::optional<HostError> first;
    const auto attempt = [&](File& file, auto&& complete) {
        try {
            file.flush();
            complete();
        } catch (const HostError& e) {
            if (!first) first = e;
        }
    };
    char header[kMainHeader];
    mainHeader(header);
    attempt(*shp_, [&] {
        putBE32(header + 24, static_cast<std::uint32_t>(shpLength_ / 2));
        shp_->putAt(0, header, sizeof header);
    });
    attempt(*shx_, [&] {
        putBE32(header + 24,
                static_cast<std::uint32_t>((kMainHeader + kIndexEntry * records_) / 2));
        shx_->putAt(0, header, sizeof header);
    });
    attempt(*dbf_, [&] {
        writeDbfHeader();
        const char eof = 0x1A;  // overwritten by the next record, written again after it
        const std::uint64_t end = dbf_->end();
        try {
            dbf_->putAt(end, &eof, 1);
        } catch (const HostError&) {
            // A file that has no room left for it is whole without it.
            if (!dbfMarkOptional) throw;
            dbf_->cutTo(end);
        }
    });
    if (first) throw *first;
}

std::uint64_t ShapefileWriter::shpEndOfRecords(std::int64_t records) {
    if (records == 0) return kMainHeader;
    char entry[kIndexEntry];
    shx_->readAt(static_cast<std::uint64_t>(kMainHeader + kIndexEntry * (records - 1)), entry,
                 sizeof entry);
    const auto word = [&](int at) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(entry[at + i]);
        return static_cast<std::uint64_t>(v);
    };
    return 2 * word(0) + 8 + 2 * word(4);
}

ShapefileWriter::Bounds ShapefileWriter::boundsOfRecords(std::int64_t records) {
    if (records == records_) return bounds_;
    Checkpoint from;
    for (const Checkpoint& c : checkpoints_) {
        if (c.records <= records) from = c;
    }
    if (from.records == 0) from.shpLength = kMainHeader;
    Bounds bounds = from.bounds;
    std::vector<char> shape;
    std::uint64_t at = from.shpLength;
    const auto number = [&](std::size_t offset) {
        double v;
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = bits << 8 | static_cast<unsigned char>(shape[offset + i]);
        std::memcpy(&v, &bits, sizeof v);
        return v;
    };
    for (std::int64_t r = from.records; r < records; ++r) {
        char head[8];
        shp_->readAt(at, head, sizeof head);
        std::uint32_t words = 0;
        for (int i = 4; i < 8; ++i) words = words << 8 | static_cast<unsigned char>(head[i]);
        shape.resize(2 * static_cast<std::size_t>(words));
        shp_->readAt(at + 8, shape.data(), shape.size());
        at += 8 + shape.size();
        // As append sets the box: the first record sets it (a null one to zeros), the others
        // widen it; a record's own box holds its vertices.
        if (r == 0) bounds = Bounds{};
        if (shape.size() < 44 || shape[0] == kNullShape) continue;
        double min[4] = {number(4), number(12), 0, 0}, max[4] = {number(20), number(28), 0, 0};
        if (type_ == ShapeType::PolyLineZ) {
            std::uint32_t parts = 0, points = 0;
            for (int i = 3; i >= 0; --i) {
                parts = parts << 8 | static_cast<unsigned char>(shape[36 + i]);
                points = points << 8 | static_cast<unsigned char>(shape[40 + i]);
            }
            const std::size_t z = 44 + 4 * std::size_t{parts} + 16 * std::size_t{points};
            min[2] = number(z);
            max[2] = number(z + 8);
        }
        if (r == 0) {
            for (int a = 0; a < 3; ++a) {
                bounds.min[a] = min[a];
                bounds.max[a] = max[a];
            }
        }
        for (int a = 0; a < 4; ++a) {
            expand(bounds.min, bounds.max, a, min[a]);
            expand(bounds.min, bounds.max, a, max[a]);
        }
    }
    return bounds;
}

std::int64_t ShapefileWriter::salvage() {
    if (finished_) fail("The shapefile " + shown_ + ".shp is closed; it cannot be completed");
    if (salvaged_) return records_;
    if (widening_) {
        fail(shown_ + ".dbf cannot be completed: a write failed while its records were rewritten " +
             "for a wider field");
    }
    prepared_ = false;
    // What is buffered goes out where it can, so that the files keep as many records as the one
    // that failed allows.
    for (File* file : {shp_.get(), shx_.get(), dbf_.get()}) {
        try {
            file->flush();
        } catch (const HostError&) {
            // Its size on disk tells what it holds.
        }
    }
    const std::uint64_t shp = shp_->sizeOnDisk(), shx = shx_->sizeOnDisk(),
                        dbf = dbf_->sizeOnDisk();
    const auto header = static_cast<std::uint64_t>(dbfHeaderLength());
    const auto length = static_cast<std::uint64_t>(dbfRecordLength());
    std::int64_t most = records_;
    most = std::min<std::int64_t>(
        most, shx < kMainHeader ? 0 : static_cast<std::int64_t>((shx - kMainHeader) / kIndexEntry));
    most = std::min<std::int64_t>(
        most, dbf < header ? 0 : static_cast<std::int64_t>((dbf - header) / length));
    // The records that end within the .shp, by the index: its entries grow with the records.
    std::int64_t kept = 0;
    for (std::int64_t low = 0, high = most; low <= high;) {
        const std::int64_t mid = low + (high - low) / 2;
        if (shpEndOfRecords(mid) <= shp) {
            kept = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    const Bounds bounds = boundsOfRecords(kept);
    shpLength_ = shpEndOfRecords(kept);
    shp_->cutTo(shpLength_);
    shx_->cutTo(kMainHeader + kIndexEntry * static_cast<std::uint64_t>(kept));
    dbf_->cutTo(header + length * static_cast<std::uint64_t>(kept));
    records_ = kept;
    bounds_ = bounds;
    checkpoints_.clear();
    completeHeaders(true);
    salvaged_ = true;
    return kept;
}

void ShapefileWriter::finish() {
    if (finished_) return;
    // A failure here leaves the files open, for a salvage.
    if (!salvaged_) writeOut();
    finished_ = true;  // closing is tried once: what failed stays as it is
    shp_->close(true);
    shx_->close(true);
    dbf_->close(true);
}

}  // namespace host::gdal
