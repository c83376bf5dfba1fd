#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace host {

// One character of UTF-8 text at `at`: its code point and length, or length 0 when the bytes
// there are no well-formed UTF-8 (overlong, a surrogate, cut short, past U+10FFFF).
std::pair<char32_t, std::size_t> decodeUtf8(std::string_view text, std::size_t at);

// Characters that would act on a terminal or reorder what it shows: C0 controls, DEL, C1
// controls, line and paragraph separators, bidirectional embeddings and isolates.
bool isTerminalControl(char32_t cp);

// `text` as a terminal may show it: well-formed printable UTF-8 as it is; each byte of a
// character isTerminalControl names (an escape sequence's ESC among them) and of what is no
// UTF-8 as \xNN. The ASCII controls in `keep` (a report's tabs and line feeds) stay as they are.
std::string shownText(std::string_view text, std::string_view keep = {});

// How a message quotes a text a file gave (a value, a name): shownText of at most the first
// `maxBytes` bytes (cut where a character ends) in double quotes, and when that is not all of
// it, "…" inside them and the whole text's length after them: "abc…" (102400 bytes).
inline constexpr std::size_t kShownBytes = 80;
std::string quotedStart(std::string_view text, std::size_t maxBytes = kShownBytes);

// A message line as the program prints it: shownText, and any stretch without a blank longer than
// kLongStretch bytes (an argument, a path or a value echoed whole) cut to its first kShownBytes
// with "…" and its length, as is a line still longer than kLongLine. Each line of a text of
// several (with "\n" in `keep`) is cut by itself.
inline constexpr std::size_t kLongStretch = 200;
inline constexpr std::size_t kLongLine = 2000;
std::string shownLine(std::string_view text, std::string_view keep = {});

}  // namespace host
