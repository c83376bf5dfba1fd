#include "host/connection_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace host {
namespace {

constexpr const char kKey[] = "password";
constexpr std::size_t kKeyLength = sizeof kKey - 1;
// A source's layer suffix is no part of an unquoted value before it.
constexpr const char kLayerSuffix[] = "|layername=";

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool startsWithAt(const std::string& text, std::size_t at, const char* word) {
    const std::size_t n = std::strlen(word);
    if (text.size() - at < n) return false;
    for (std::size_t k = 0; k < n; ++k) {
        if (std::tolower(static_cast<unsigned char>(text[at + k])) != word[k]) return false;
    }
    return true;
}

// Whether an item "KEY = …" starts at `at`.
bool isItemStart(const std::string& text, std::size_t at) {
    std::size_t k = at;
    while (k < text.size() && isWordChar(text[k])) ++k;
    if (k == at) return false;
    while (k < text.size() && isBlank(text[k])) ++k;
    return k < text.size() && text[k] == '=';
}

// GDAL's debug lines show a password as X's up to its first blank, so a quoted one leaves its
// tail ("password=XXXX tail' host=h"). Where the masked value at `at` (after the blanks that end
// it) has such a tail, the end of the tail; else `at`. A tail ends at its closing quote; where the
// text after the mask reads as the next item, a quote that opens a value ("host='…") says the
// password had no tail.
std::size_t maskedTailEnd(const std::string& text, std::size_t at) {
    const bool nextItem = isItemStart(text, at);
    std::size_t k = at;
    while (k < text.size() && text[k] != '\n' && text[k] != '\r') {
        if (text[k] == '\\') {
            k += 2;
            continue;
        }
        if (text[k] == '\'') {
            std::size_t before = k;
            while (before > at && isBlank(text[before - 1])) --before;
            const bool opensValue = before > at && text[before - 1] == '=';
            return nextItem && opensValue ? at : k + 1;
        }
        ++k;
    }
    // No closing quote: better too much than part of a password.
    return nextItem ? at : std::min(k, text.size());
}

// The end of the "password=VALUE" item that starts at `at`; npos when there is none. Values are
// read as libpq reads them; in a URL's query string one ends at "&".
std::size_t passwordItemEnd(const std::string& text, std::size_t at, bool inQuery) {
    if (at > 0 && isWordChar(text[at - 1])) return std::string::npos;
    if (!startsWithAt(text, at, kKey)) return std::string::npos;
    std::size_t k = at + kKeyLength;
    while (k < text.size() && isBlank(text[k])) ++k;
    if (k == text.size() || text[k] != '=') return std::string::npos;
    ++k;
    if (inQuery) {
        while (k < text.size() && text[k] != '&' && text[k] != '#' && !isSpace(text[k])) ++k;
        return k;
    }
    while (k < text.size() && isBlank(text[k])) ++k;
    if (k < text.size() && text[k] == '\'') {
        // An unclosed quote hides the rest: better too much than part of a password.
        for (++k; k < text.size(); ++k) {
            if (text[k] == '\\') {
                ++k;
            } else if (text[k] == '\'') {
                return k + 1;
            }
        }
        return text.size();
    }
    const std::size_t value = k;
    while (k < text.size() && !isSpace(text[k]) && !startsWithAt(text, k, kLayerSuffix))
        k += text[k] == '\\' ? 2 : 1;
    if (k >= text.size()) return text.size();
    if (k > value && isBlank(text[k]) && text.find_first_not_of('X', value) == k) {
        std::size_t next = k;
        while (next < text.size() && isBlank(text[next])) ++next;
        if (const std::size_t tail = maskedTailEnd(text, next); tail > next) return tail;
    }
    return k;
}

// Where the authority of a URL that starts at `at` (after "://") ends.
std::size_t authorityEnd(const std::string& text, std::size_t at) {
    std::size_t k = at;
    while (k < text.size() && !isSpace(text[k]) && !std::strchr("/?#\"'`<>|", text[k])) ++k;
    return k;
}

}  // namespace

std::string withoutPassword(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 3, "://") == 0) {
            const std::size_t start = i + 3;
            const std::size_t end = authorityEnd(text, start);
            const std::size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
            out.append("://");
            i = start;
            if (at != std::string::npos && at >= start && at < end) {
                const std::size_t colon = text.find(':', start);
                if (colon < at) {
                    out.append(text, start, colon - start);
                    i = at;
                }
            }
            continue;
        }
        const bool inQuery = i > 0 && (text[i - 1] == '?' || text[i - 1] == '&');
        const std::size_t end = passwordItemEnd(text, i, inQuery);
        if (end == std::string::npos) {
            out.push_back(text[i++]);
            continue;
        }
        // The item goes with one separator, so that the text around it reads as before.
        i = end;
        if (inQuery) {
            if (i < text.size() && text[i] == '&')
                ++i;
            else
                out.pop_back();  // the "?" or "&" before it
        } else if (i < text.size() && isBlank(text[i])) {
            while (i < text.size() && isBlank(text[i])) ++i;
        } else {
            while (!out.empty() && isBlank(out.back())) out.pop_back();
        }
    }
    return out;
}

PasswordFreeStream::PasswordFreeStream(std::ostream& stream)
    : stream_(stream), buffer_(stream.rdbuf()), original_(stream.rdbuf(&buffer_)) {}

PasswordFreeStream::~PasswordFreeStream() {
    const bool passed = buffer_.pass(true) && buffer_.pubsync() == 0;
    // rdbuf() clears the stream's state; a failed write must still show in it.
    const std::ios_base::iostate state = stream_.rdstate();
    stream_.rdbuf(original_);
    stream_.setstate(passed ? state : state | std::ios_base::badbit);
}

bool PasswordFreeStream::Buffer::pass(bool all) {
    if (failed_) return false;
    const std::size_t last = held_.find_last_of("\n\r");
    const std::size_t upto = all ? held_.size() : last == std::string::npos ? 0 : last + 1;
    if (upto == 0) return true;
    const std::string clean = withoutPassword(held_.substr(0, upto));
    held_.erase(0, upto);
    const auto size = static_cast<std::streamsize>(clean.size());
    if (target_->sputn(clean.data(), size) != size) failed_ = true;
    return !failed_;
}

PasswordFreeStream::Buffer::int_type PasswordFreeStream::Buffer::overflow(int_type c) {
    if (failed_) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    held_.push_back(ch);
    if ((ch == '\n' || ch == '\r') && !pass(false)) return traits_type::eof();
    return c;
}

std::streamsize PasswordFreeStream::Buffer::xsputn(const char* s, std::streamsize n) {
    if (failed_) return 0;
    held_.append(s, static_cast<std::size_t>(n));
    const bool lineEnd = std::memchr(s, '\n', static_cast<std::size_t>(n)) ||
                         std::memchr(s, '\r', static_cast<std::size_t>(n));
    if (lineEnd && !pass(false)) return 0;
    return n;
}

int PasswordFreeStream::Buffer::sync() {
    // Part of a line waits for its end: flushing half a password would leak that half.
    if (!pass(false)) return -1;
    return target_->pubsync() == 0 ? 0 : -1;
}

}  // namespace host
