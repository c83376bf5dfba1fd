#include "host/gdal/csv_check.h"

#include <cpl_string.h>
#include <fcntl.h>
#include <ogr_api.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/gdal/field_values.h"

namespace host::gdal {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (s.empty() || (!blank(s.front()) && !blank(s.back()))) return s;
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string quoted(std::string_view text) { return shownValue(Variant(std::string(text))); }

// The number of a plain decimal text of at most 15 digits ("-512030.125"), as from_chars reads
// it, without its general parse: the digits as a whole number and a power of ten are both exact
// doubles, so their quotient is the correctly rounded value. False for any other text.
bool plainDecimal(std::string_view text, double& value) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* s = text.data();
    const char* end = s + text.size();
    const bool negative = s < end && *s == '-';
    if (negative) ++s;
    std::uint64_t digits = 0;
    int count = 0, decimals = -1;
    for (; s < end; ++s) {
        if (*s == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        const unsigned d = static_cast<unsigned char>(*s) - '0';
        if (d > 9 || ++count > 15) return false;
        digits = digits * 10 + d;
        if (decimals >= 0) ++decimals;
    }
    if (count == 0) return false;
    const double magnitude = static_cast<double>(digits) / kPow10[decimals > 0 ? decimals : 0];
    value = negative ? -magnitude : magnitude;
    return true;
}

// The number a text holds as GDAL's CSV driver reads it (its own test of a number, then
// CPLAtof); nothing when it holds none.
bool realNumber(std::string_view text, double& value) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (plainDecimal(text, value)) return true;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && p == text.data() + text.size() && !text.empty()) return true;
    // Forms from_chars does not take (a "d" exponent, say): as GDAL tells and reads them.
    const std::string s(text);
    const CPLValueType kind = CPLGetValueType(s.c_str());
    if (kind != CPL_VALUE_INTEGER && kind != CPL_VALUE_REAL) return false;
    value = CPLAtof(s.c_str());
    return true;
}

bool wholeNumber(std::string_view text, long long& value) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && p == text.data() + text.size() && !text.empty();
}

}  // namespace

std::unique_ptr<CsvCheck> CsvCheck::make(const std::string& path, const OGRFeatureDefn& defn) {
    struct stat st;
    if (defn.GetGeomFieldCount() != 0 || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    // The separators GDAL's driver takes; the one whose header reads as the field names is the
    // file's.
    for (const char delimiter : {',', ';', '\t', '|', ' '}) {
        std::unique_ptr<CsvCheck> check(new CsvCheck(path, defn, delimiter));
        if (check->rewind()) return check;
    }
    return nullptr;
}

CsvCheck::CsvCheck(std::string path, const OGRFeatureDefn& defn, char delimiter)
    : path_(std::move(path)), defn_(defn), delimiter_(delimiter), buffer_(kBufferBytes) {}

CsvCheck::~CsvCheck() {
    if (fd_ >= 0) ::close(fd_);
}

bool CsvCheck::rewind() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    at_ = end_ = 0;
    offset_ = 0;
    eof_ = false;
    failure_.clear();
    if (fd_ < 0 || !nextRecord()) return false;
    columns_ = tokens_.size();
    if (columns_ != static_cast<std::size_t>(defn_.GetFieldCount())) return false;
    fields_.clear();
    for (int i = 0; i < defn_.GetFieldCount(); ++i) {
        fields_.push_back(defn_.GetFieldDefn(i));
        // The driver takes blanks around a name off.
        if (trimmed(tokens_[static_cast<std::size_t>(i)]) != fields_.back()->GetNameRef())
            return false;
    }
    next_ = 1;
    return true;
}

// The next bytes of the file into the buffer; false at its end or on a read error (failure_).
bool CsvCheck::refill() {
    if (eof_) return false;
    ssize_t n = 0;
    do {
        n = ::read(fd_, buffer_.data(), buffer_.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (n < 0) {
            failure_ =
                "reading stopped at byte " + std::to_string(offset_) + ": " + std::strerror(errno);
        }
        eof_ = true;
        return false;
    }
    at_ = 0;
    end_ = static_cast<std::size_t>(n);
    offset_ += end_;
    return true;
}

// One line without its end (a line feed, a carriage return, or both), as GDAL reads lines.
bool CsvCheck::readLine(std::string& line) {
    line.clear();
    for (;;) {
        if (at_ == end_ && !refill()) return failure_.empty() && !line.empty();
        const char* begin = buffer_.data() + at_;
        const char* stop = buffer_.data() + end_;
        const char* brk = std::find_if(begin, stop, [](char c) { return c == '\n' || c == '\r'; });
        line.append(begin, brk);
        at_ = static_cast<std::size_t>(brk - buffer_.data());
        if (brk == stop) continue;
        const char c = *brk;
        ++at_;
        // The other of a line feed and a carriage return right after belongs to the same break.
        const char other = c == '\r' ? '\n' : '\r';
        if (at_ == end_) refill();
        if (at_ < end_ && buffer_[at_] == other) ++at_;
        return true;
    }
}

bool CsvCheck::nextRecord() {
    for (;;) {
        if (!readLine(line_)) return false;
        // The driver takes a byte order mark off the start of any record, not only the first.
        if (line_.compare(0, 3, "\xEF\xBB\xBF") == 0) line_.erase(0, 3);
        // A record goes on over line breaks while a quoted text is open.
        if (line_.find('"') != std::string::npos) {
            record_ = line_;
            while (std::count(record_.begin(), record_.end(), '"') % 2 == 1) {
                if (!readLine(line_)) break;
                record_ += '\n';
                record_ += line_;
            }
            if (!failure_.empty()) return false;
            split(record_, delimiter_, tokens_, unquoted_);
        } else {
            split(line_, delimiter_, tokens_, unquoted_);
        }
        if (tokens_.empty()) continue;  // an empty line, which the driver passes over too
        ++next_;
        return true;
    }
}

// The values of a record: separated by the separator outside quotes; quotes open and close a
// quoted part anywhere, and a doubled one inside stands for itself.
void CsvCheck::split(std::string_view record, char delimiter, std::vector<std::string_view>& tokens,
                     std::string& unquoted) {
    tokens.clear();
    const char* s = record.data();
    const char* end = s + record.size();
    if (record.find('"') == std::string_view::npos) {
        // The common case: values are the text between separators, seen where they are.
        while (s < end) {
            const char* stop = static_cast<const char*>(
                std::memchr(s, delimiter, static_cast<std::size_t>(end - s)));
            if (!stop) stop = end;
            tokens.emplace_back(s, static_cast<std::size_t>(stop - s));
            s = stop == end ? end : stop + 1;
            if (s == end && stop != end) tokens.emplace_back();
        }
        return;
    }
    // Values with quotes are written out without them into one buffer, never longer than the
    // record, so that the views into it stay valid.
    unquoted.clear();
    unquoted.reserve(record.size());
    while (s < end) {
        const std::size_t start = unquoted.size();
        bool quoted = false;
        for (; s < end; ++s) {
            if (!quoted && *s == delimiter) {
                ++s;
                break;
            }
            if (*s == '"') {
                if (!quoted || s + 1 == end || s[1] != '"') {
                    quoted = !quoted;
                    continue;
                }
                ++s;
            }
            unquoted += *s;
        }
        tokens.emplace_back(unquoted.data() + start, unquoted.size() - start);
        // A separator at the very end leaves one more, empty, value.
        if (s == end && s[-1] == delimiter) tokens.emplace_back();
    }
}

void CsvCheck::passOver(std::int64_t fid) {
    if (fid < next_) return;
    while (next_ <= fid && nextRecord()) {
    }
}

CsvCheck::Verdict CsvCheck::check(const OGRFeature& feature) {
    Verdict verdict;
    const std::int64_t fid = feature.GetFID();
    if (fid < next_ && !rewind()) {
        verdict.readFailure = "the file " + path_ + " could not be read again";
        return verdict;
    }
    while (next_ <= fid) {
        if (!nextRecord()) {
            verdict.readFailure = "the file " + path_ + " holds no record " + std::to_string(fid) +
                                  " where the driver read one" +
                                  (failure_.empty() ? "" : " (" + failure_ + ")");
            return verdict;
        }
    }
    verdict.recordRefused = misfit(tokens_, columns_);
    if (!verdict.recordRefused.empty()) return verdict;
    for (int i = 0; i < static_cast<int>(columns_); ++i) {
        if (!judge(tokens_[static_cast<std::size_t>(i)], feature, i, verdict)) return verdict;
    }
    return verdict;
}

std::string CsvCheck::misfit(std::vector<std::string_view>& tokens, std::size_t columns) {
    // Empty values past the header's columns (a separator at the end of each row) lose nothing.
    while (tokens.size() > columns && tokens.back().empty()) tokens.pop_back();
    if (tokens.size() == columns) return "";
    return "it holds " + std::to_string(tokens.size()) +
           (tokens.size() == 1 ? " value" : " values") + " where the header names " +
           std::to_string(columns) + " columns";
}

bool CsvCheck::judge(std::string_view token, const OGRFeature& feature, int i, Verdict& verdict) {
    const OGRFieldDefn& field = *feature.GetFieldDefnRef(i);
    const std::int64_t fid = feature.GetFID();
    const auto fieldText = [&] { return std::string(field.GetNameRef()); };
    const auto differs = [&](const std::string& read) {
        verdict.readFailure = "the driver read " + read + " for field " + fieldText() +
                              " of record " + std::to_string(fid) + " where the file holds " +
                              quoted(token);
        return false;
    };
    const OGRFieldType type = field.GetType();
    // The field's storage as it is: the feature's accessors would look the field up again.
    const OGRField& raw = *feature.GetRawFieldRef(i);
    const bool set = !OGR_RawField_IsUnset(&raw) && !OGR_RawField_IsNull(&raw);
    if (type == OFTString) {
        // The driver sets the text as it is: anything else is not what the file holds.
        if (!set || token != raw.String)
            return differs(set ? quoted(feature.GetFieldAsString(i)) : "no value");
        return true;
    }
    if (token.empty()) return true;  // no value, and the driver sets none
    const auto refuse = [&](const std::string& why) {
        verdict.fields.emplace_back(
            i, "the value " + quoted(token) + " of field " + fieldText() + " is " + why);
        return true;
    };
    if (!set) {
        return refuse(std::string("no ") + OGRFieldDefn::GetFieldTypeName(type) +
                      (field.GetSubType() == OFSTBoolean ? " (boolean)" : ""));
    }
    if (field.GetSubType() == OFSTBoolean) return true;
    const std::string_view text = trimmed(token);
    if (type == OFTInteger || type == OFTInteger64) {
        long long v = 0;
        if (!wholeNumber(text, v)) {
            return refuse(std::string("no whole number, as its ") +
                          OGRFieldDefn::GetFieldTypeName(type) + " column needs");
        }
        if (type == OFTInteger && (v < INT_MIN || v > INT_MAX))
            return refuse("past what the column's 32-bit integers hold");
        if (v != (type == OFTInteger ? raw.Integer : raw.Integer64))
            return differs(std::to_string(feature.GetFieldAsInteger64(i)));
    } else if (type == OFTReal) {
        // The driver reads a real's first comma as a decimal point, whatever the separator.
        std::string withPoint;
        std::string_view number = text;
        if (number.find(',') != std::string_view::npos) {
            withPoint.assign(text);
            withPoint[withPoint.find(',')] = '.';
            number = withPoint;
        }
        double v = 0;
        if (!realNumber(number, v)) return refuse("no number");
        if (!std::isfinite(v)) return refuse("no finite number");
        if (v != raw.Real) return differs(feature.GetFieldAsString(i));
    }
    return true;
}

std::string CsvCheck::atEnd() {
    if (nextRecord()) {
        return "the driver's records end after record " + std::to_string(next_ - 2) +
               ", but the file " + path_ + " holds more: it could not be read to its end";
    }
    if (!failure_.empty())
        return "the file " + path_ + " could not be read to its end: " + failure_;
    return "";
}

}  // namespace host::gdal
