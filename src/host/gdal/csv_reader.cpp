#include "host/gdal/csv_reader.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "host/usable_cpus.h"

namespace host::gdal {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{128} << 10;
constexpr std::size_t kLongestLine = 1000000;

// The bytes of a line and where the next begins, as GDAL reads lines: it ends at a line feed or
// a carriage return, and the other of the two right after belongs to the same break.
struct Line {
    const char* end;
    const char* next;
};
Line lineAt(const char* p, const char* end) {
    const char* brk = p;
    while (brk < end && *brk != '\n' && *brk != '\r') ++brk;
    if (brk == end) return {end, end};
    const char other = *brk == '\r' ? '\n' : '\r';
    const char* next = brk + 1;
    if (next < end && *next == other) ++next;
    return {brk, next};
}

bool startsWithBom(const char* p, const char* end) {
    return end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0;
}

// The end of the record that starts at `p`: a record goes on over line breaks while a quoted
// text is open. Nothing when the bytes end first (and more may follow); with `last`, the bytes
// end the record.
const char* recordEnd(const char* p, const char* end, bool last) {
    bool open = false;
    for (;;) {
        const Line line = lineAt(p, end);
        // A break at the very end may have its other half in the bytes that follow.
        if (!last && (line.end == end || line.next == end)) return nullptr;
        for (const char* c = p; c < line.end; ++c) open ^= *c == '"';
        if (!open || line.next == end) return line.next;
        p = line.next;
    }
}

// The text of the record [p, end) as the driver tokenizes it: without the byte order mark at its
// start, its lines joined by line feeds, without the final break.
std::string_view recordText(const char* p, const char* end, std::string& joined) {
    if (startsWithBom(p, end)) p += 3;
    Line line = lineAt(p, end);
    if (line.next == end) return {p, static_cast<std::size_t>(line.end - p)};
    joined.assign(p, line.end);
    for (p = line.next; p < end; p = line.next) {
        line = lineAt(p, end);
        joined += '\n';
        joined.append(p, line.end);
    }
    return joined;
}

// A plain whole number of at most `digits` digits without a needless leading zero: GDAL's test of
// a number and its reading agree with from_chars there.
bool plainWhole(std::string_view t, int digits) {
    std::size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
    const std::size_t n = t.size() - i;
    if (n == 0 || n > static_cast<std::size_t>(digits)) return false;
    if (t[i] == '0' && n > 1) return false;
    for (; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

// A plain decimal: a whole part as plainWhole, then a point and digits, at most 20 characters.
bool plainDecimal(std::string_view t, bool& point) {
    point = false;
    if (t.size() > 20) return false;
    const std::size_t dot = t.find('.');
    if (dot == std::string_view::npos) return plainWhole(t, 19);
    if (dot + 1 == t.size() || !plainWhole(t.substr(0, dot), 19)) return false;
    for (std::size_t i = dot + 1; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    point = true;
    return true;
}

// GDAL's words while one value is set, heard on this thread only.
void CPL_STDCALL hear(CPLErr kind, CPLErrorNum, const char* text) {
    auto* heard = static_cast<std::vector<std::string>*>(CPLGetErrorHandlerUserData());
    if (kind == CE_Warning || kind == CE_Failure) heard->emplace_back(text ? text : "");
}

}  // namespace

struct CsvReader::Chunk {
    std::uint64_t index = 0;
    std::int64_t firstFid = 1;
    std::vector<char> bytes;
    std::size_t begin = 0, end = 0;
    std::vector<CsvRecord> records;  // [0, used) are this chunk's; the rest are kept
    std::size_t used = 0;

    // The next record to fill, cleared.
    CsvRecord& add(int columns) {
        if (used == records.size()) records.emplace_back();
        CsvRecord& r = records[used++];
        r.values.values.assign(static_cast<std::size_t>(columns), Variant::null());
        r.values.warnings.clear();
        r.values.refused.clear();
        r.values.shape = ReadValues::Shape::None;
        r.values.filled = true;
        r.values.lineDrawn = false;
        // The room of a line drawn ahead for an earlier record, which the values' storage brings
        // back from the run, is not kept in a chunk.
        r.values.line = EarthLine{};
        r.said.clear();
        r.verdict.recordRefused.clear();
        r.verdict.fields.clear();
        r.verdict.readFailure.clear();
        return r;
    }
};

std::unique_ptr<CsvReader> CsvReader::make(const std::string& path, OGRFeatureDefn& defn,
                                           char delimiter) {
    if (defn.GetGeomFieldCount() != 0) return nullptr;
    for (int i = 0; i < defn.GetFieldCount(); ++i) {
        const OGRFieldDefn& f = *defn.GetFieldDefn(i);
        const OGRFieldType t = f.GetType();
        if (f.GetSubType() != OFSTNone ||
            (t != OFTInteger && t != OFTInteger64 && t != OFTReal && t != OFTString))
            return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<CsvReader> reader(new CsvReader(fd, path, defn, delimiter));
    // GDAL's reader fails on a line past its limit, which a setting changes: a file with a line
    // anywhere near the default, or a limit set, is left to it.
    if (CPLGetConfigOption("OGR_CSV_MAX_LINE_SIZE", nullptr)) return nullptr;
    std::vector<char> block(std::size_t{4} << 20);
    std::size_t line = 0;
    for (;;) {
        ssize_t n = 0;
        do {
            n = ::read(fd, block.data(), block.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) return nullptr;
        if (n == 0) break;
        const char* p = block.data();
        const char* end = p + n;
        while (p < end) {
            const char* brk = static_cast<const char*>(std::memchr(p, '\n', end - p));
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', (brk ? brk : end) - p));
            if (cr) brk = cr;
            line += static_cast<std::size_t>((brk ? brk : end) - p);
            if (line > kLongestLine) return nullptr;
            if (!brk) break;
            line = 0;
            p = brk + 1;
        }
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) return nullptr;
    const unsigned workers = reader->workers_ = host::parseWorkers();
    reader->threads_.emplace_back([r = reader.get()] { r->split(); });
    for (unsigned i = 0; i < workers; ++i)
        reader->threads_.emplace_back([r = reader.get()] { r->work(); });
    return reader;
}

CsvReader::CsvReader(int fd, std::string path, OGRFeatureDefn& defn, char delimiter)
    : fd_(fd), path_(std::move(path)), defn_(defn), delimiter_(delimiter) {
    defn_.Reference();
}

CsvReader::~CsvReader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    current_.reset();
    parsed_.clear();
    queue_.clear();
    ::close(fd_);
    defn_.Release();
}

// Cuts the file into chunks of whole records, in order, a few ahead of the consumer: one for
// each worker, the one the consumer takes from and one ready, so that at most workers + 2 chunks of
// text and their parsed records are held (a chunk of the bench's table parses into about 1 MiB).
void CsvReader::split() {
    const std::size_t ahead = workers_ + 2;
    std::uint64_t offset = 0;
    bool header = true;  // the first record that is not empty names the fields
    std::vector<char> carry;
    std::int64_t fid = 1;
    for (std::uint64_t index = 0;; ++index) {
        std::unique_ptr<Chunk> chunk;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || cut_ - taken_ < ahead; });
            if (stopping_) return;
            if (!spare_.empty()) {
                chunk = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        if (!chunk) chunk = std::make_unique<Chunk>();
        std::vector<char>* bytes = &chunk->bytes;
        bytes->swap(carry);
        carry.clear();
        std::string failure;
        bool last = false;
        // At least one whole record: a record longer than a chunk makes a longer one.
        for (;;) {
            const std::size_t had = bytes->size();
            bytes->resize(had + kChunkBytes);
            ssize_t n = 0;
            do {
                n = ::read(fd_, bytes->data() + had, kChunkBytes);
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                failure = "reading stopped at byte " + std::to_string(offset) + ": " +
                          std::strerror(errno);
                n = 0;
            }
            bytes->resize(had + static_cast<std::size_t>(n));
            offset += static_cast<std::uint64_t>(n);
            // After a failed read, the records before it go, not the one it cut.
            const bool failed = !failure.empty();
            last = n == 0;
            const char* begin = bytes->data();
            const char* end = begin + bytes->size();
            const char* p = begin;
            const char* first = begin;
            std::int64_t records = 0;
            while (p < end) {
                const char* stop = recordEnd(p, end, last && !failed);
                if (!stop) break;
                // An empty line gets no id; a line of a byte order mark alone is one.
                const char* text = startsWithBom(p, stop) ? p + 3 : p;
                if (text < stop && *text != '\n' && *text != '\r') {
                    if (header) {
                        header = false;
                        first = stop;
                    } else {
                        ++records;
                    }
                }
                p = stop;
            }
            if (p == begin && !last) continue;  // not one whole record yet
            if (!failed) carry.assign(p, end);
            bytes->resize(static_cast<std::size_t>(p - begin));
            chunk->index = index;
            chunk->firstFid = fid;
            fid += records;
            chunk->used = 0;
            chunk->begin = static_cast<std::size_t>(first - begin);
            chunk->end = bytes->size();
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(chunk));
            ++cut_;
            break;
        }
        changed_.notify_all();
        if (last) {
            std::lock_guard<std::mutex> lock(mutex_);
            readFailure_ = failure;
            cutAll_ = true;
            changed_.notify_all();
            return;
        }
    }
}

void CsvReader::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        std::unique_ptr<Chunk> chunk = std::move(queue_.front());
        queue_.erase(queue_.begin());
        lock.unlock();
        parse(*chunk);
        lock.lock();
        parsed_.emplace(chunk->index, std::move(chunk));
        changed_.notify_all();
    }
}

// The records of a chunk with the driver's values and words, and CsvCheck's verdicts.
void CsvReader::parse(Chunk& chunk) const {
    const int columns = defn_.GetFieldCount();
    OGRFeature scratch(&defn_);  // where a value GDAL must read itself is set
    std::vector<std::string> heard;
    CPLPushErrorHandlerEx(hear, &heard);
    std::vector<std::string_view> tokens;
    std::string unquoted, joined, number;
    const char* p = chunk.bytes.data() + chunk.begin;
    const char* end = chunk.bytes.data() + chunk.end;
    std::int64_t fid = chunk.firstFid;
    while (p < end) {
        const char* stop = recordEnd(p, end, true);
        const std::string_view text = recordText(p, stop, joined);
        p = stop;
        CsvCheck::split(text, delimiter_, tokens, unquoted);
        if (tokens.empty()) continue;
        CsvRecord& r = chunk.add(columns);
        r.fid = fid++;
        scratch.SetFID(r.fid);
        const auto once = [&](const char* what, const OGRFieldDefn& f, const char* tail = "") {
            r.said.push_back({CPLSPrintf("%s found in record %d for field %s. This warning will "
                                         "no longer be emitted%s",
                                         what, static_cast<int>(r.fid), f.GetNameRef(), tail),
                              true});
        };
        const int count = std::min(static_cast<int>(tokens.size()), columns);
        for (int i = 0; i < count; ++i) {
            const std::string_view token = tokens[static_cast<std::size_t>(i)];
            const OGRFieldDefn& f = *defn_.GetFieldDefn(i);
            Variant& value = r.values.values[static_cast<std::size_t>(i)];
            const OGRFieldType type = f.GetType();
            const int width = f.GetWidth();
            const bool wide = width > 0 && token.size() > static_cast<std::size_t>(width);
            if (type == OFTString) {
                value = Variant(std::string(token));
                if (wide) once("Value with a width greater than field width", f);
                continue;
            }
            if (token.empty()) continue;
            bool point = false;
            if (type == OFTInteger && plainWhole(token, 9)) {
                int v = 0;
                std::from_chars(token.data(), token.data() + token.size(), v);
                value = Variant(static_cast<std::int32_t>(v));
                if (wide) once("Value with a width greater than field width", f);
                continue;
            }
            if (type == OFTInteger64 && plainWhole(token, 18)) {
                long long v = 0;
                std::from_chars(token.data(), token.data() + token.size(), v);
                value = Variant(static_cast<std::int64_t>(v));
                if (wide) once("Value with a width greater than field width", f);
                continue;
            }
            if (type == OFTReal && plainDecimal(token, point)) {
                double v = 0;
                std::from_chars(token.data(), token.data() + token.size(), v);
                value = Variant(v);
                if (wide) {
                    once("Value with a width greater than field width", f);
                } else if (point && width > 0 &&
                           static_cast<int>(token.size() - token.find('.') - 1) >
                               f.GetPrecision()) {
                    once("Value with a precision greater than field precision", f);
                }
                continue;
            }
            // Any other text is read by GDAL itself, as its driver reads it.
            number.assign(token);
            if (delimiter_ == ';' && type == OFTReal) {
                if (const auto comma = number.find(','); comma != std::string::npos)
                    number[comma] = '.';
            }
            const CPLValueType kind = CPLGetValueType(number.c_str());
            if (kind == CPL_VALUE_INTEGER || kind == CPL_VALUE_REAL) {
                heard.clear();
                scratch.SetField(i, number.c_str());
                for (std::string& h : heard) r.said.push_back({std::move(h), false});
                if (type != OFTReal && kind == CPL_VALUE_REAL) {
                    once("Invalid value type", f);
                } else if (width > 0 && static_cast<int>(number.size()) > width) {
                    once("Value with a width greater than field width", f);
                } else if (kind == CPL_VALUE_REAL && width > 0) {
                    const auto dot = number.find('.');
                    const int precision =
                        dot == std::string::npos ? 0 : static_cast<int>(number.size() - dot - 1);
                    if (precision > f.GetPrecision())
                        once("Value with a precision greater than field precision", f);
                }
            } else {
                once("Invalid value type", f, ".");
            }
            if (scratch.IsFieldSetAndNotNull(i)) {
                const OGRField& raw = *scratch.GetRawFieldRef(i);
                value = type == OFTInteger     ? Variant(static_cast<std::int32_t>(raw.Integer))
                        : type == OFTInteger64 ? Variant(static_cast<std::int64_t>(raw.Integer64))
                                               : Variant(raw.Real);
            }
            if (r.verdict.readFailure.empty()) CsvCheck::judge(token, scratch, i, r.verdict);
            scratch.UnsetField(i);
        }
        r.verdict.recordRefused = CsvCheck::misfit(tokens, static_cast<std::size_t>(columns));
    }
    CPLPopErrorHandler();
}

CsvRecord* CsvReader::next() {
    for (;;) {
        if (current_ && position_ < current_->used) return &current_->records[position_++];
        std::unique_lock<std::mutex> lock(mutex_);
        if (current_) {
            spare_.push_back(std::move(current_));
            ++taken_;
            changed_.notify_all();
        }
        changed_.wait(lock,
                      [&] { return parsed_.count(taken_) != 0 || (cutAll_ && taken_ == cut_); });
        if (parsed_.count(taken_) == 0) {
            failure_ = readFailure_.empty()
                           ? ""
                           : "the file " + path_ + " could not be read to its end: " + readFailure_;
            return nullptr;
        }
        auto it = parsed_.find(taken_);
        current_ = std::move(it->second);
        parsed_.erase(it);
        position_ = 0;
    }
}

}  // namespace host::gdal
