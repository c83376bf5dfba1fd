/*
 * Makes text that came from outside fit to print: decodeUtf8 reads one character at a time,
 * shownText escapes what is malformed or would act on a terminal, and characterEnd finds where to
 * cut without splitting a character. The two message forms cut at different stages: quotedStart
 * cuts the raw text and then escapes the part it keeps, while shownLine escapes first and measures
 * the escaped text.
 */
#include "host/shown_text.h"

#include <cstdio>

namespace host {

// `at` must lie inside the text, as the lead byte is read before any length check.
std::pair<char32_t, std::size_t> decodeUtf8(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > s.size()) return {0, 0};
    // The mask keeps the lead byte's payload: five bits for two bytes, four for three, three for
    // four. E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
    char32_t cp = lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    // The least code point that needs each length, indexed by length: C0 80 decodes to 0, below
    // 0x80, and is refused as overlong.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, length};
}

bool isTerminalControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

std::string shownText(std::string_view text, std::string_view keep) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [cp, length] = decodeUtf8(text, at);
        const bool kept = length == 1 && keep.find(text[at]) != std::string_view::npos;
        if (length > 0 && (kept || !isTerminalControl(cp))) {
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        // A refused control is escaped byte by byte, so U+0085 gives \xC2\x85. A malformed byte is
        // escaped alone, and decoding resumes at the byte after it.
        for (std::size_t k = 0; k < (length ? length : 1); ++k) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[at + k]));
            out += hex;
        }
        at += length ? length : 1;
    }
    return out;
}

namespace {

// How many bytes of `text`, at most `maxBytes`, end where a character ends.
std::size_t characterEnd(std::string_view text, std::size_t maxBytes) {
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t length = decodeUtf8(text, end).second;
        const std::size_t step = length ? length : 1;
        if (end + step > maxBytes) break;
        end += step;
    }
    return end;
}

// A shown stretch cut to its start; the quotes that close it stay with it, the marks after them
// ("…": …) come after its length.
std::string cut(std::string_view shown) {
    // For a stretch ending in a quote and a colon, closing is 2 and the quote part 1: the quote
    // follows the ellipsis, the colon comes after the length.
    std::size_t closing = 0;
    while (closing < 3 && closing < shown.size() &&
           std::string_view("\"'`),;:]").find(shown[shown.size() - 1 - closing]) !=
               std::string_view::npos)
        ++closing;
    std::string_view tail = shown.substr(shown.size() - closing);
    const std::size_t quotes = tail.find_last_of("\"'`") + 1;  // 0 when none
    // The length told is the text's between its quotes, as it was given.
    const std::size_t opening =
        std::string_view("\"'`(").find(shown.front()) != std::string_view::npos;
    // Stretches reach here longer than kLongStretch, so front() has a character to read and the
    // kept start ends well before the closing marks.
    const std::size_t start = opening + characterEnd(shown.substr(opening), kShownBytes);
    return std::string(shown.substr(0, start)) + "…" + std::string(tail.substr(0, quotes)) + " (" +
           std::to_string(shown.size() - opening - closing) + " bytes)" +
           std::string(tail.substr(quotes));
}

std::string shortLine(std::string_view line) {
    std::string out;
    // `<=` lets an empty line take one pass; `end + 1` then steps past the size and ends the loop.
    for (std::size_t at = 0; at <= line.size();) {
        std::size_t end = line.find_first_of(" \t", at);
        if (end == std::string_view::npos) end = line.size();
        const std::string_view stretch = line.substr(at, end - at);
        out += stretch.size() > kLongStretch ? cut(stretch) : std::string(stretch);
        if (end < line.size()) out += line[end];
        at = end + 1;
    }
    if (out.size() <= kLongLine) return out;
    return out.substr(0, characterEnd(out, kLongLine)) + "… (" + std::to_string(out.size()) +
           " bytes)";
}

}  // namespace

std::string quotedStart(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return "\"" + shownText(text) + "\"";
    return "\"" + shownText(text.substr(0, characterEnd(text, maxBytes))) + "…\" (" +
           std::to_string(text.size()) + " bytes)";
}

std::string shownLine(std::string_view text, std::string_view keep) {
    const std::string shown = shownText(text, keep);
    std::string out;
    // Line feeds split the text here only if `keep` held them; otherwise shownText has already
    // made them \x0A.
    for (std::size_t at = 0; at <= shown.size();) {
        std::size_t end = shown.find('\n', at);
        if (end == std::string::npos) end = shown.size();
        out += shortLine(std::string_view(shown).substr(at, end - at));
        if (end < shown.size()) out += '\n';
        at = end + 1;
    }
    return out;
}

}  // namespace host
