#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host::gdal {

// Whether iconv knows `name` (ISO-8859-1, CP1252, WINDOWS-1252, …) as an encoding it reads into
// UTF-8.
bool knownEncoding(const std::string& name);
// Fails with 5, naming it, when iconv does not know `name`.
void requireKnownEncoding(const std::string& name);

// Reads text of one encoding into UTF-8 with iconv, refusing a byte the encoding does not define
// rather than dropping or replacing it. Not for use on two threads at once: each reader holds its
// own.
class TextRecoder {
public:
    // Fails with 5 for a name iconv does not know.
    explicit TextRecoder(std::string encoding);
    ~TextRecoder();
    TextRecoder(const TextRecoder&) = delete;
    TextRecoder& operator=(const TextRecoder&) = delete;

    const std::string& encoding() const { return encoding_; }
    // `text` in UTF-8 into `out`; false, with the position of the first byte that starts no
    // character of the encoding in `badByte`, when it cannot be read whole.
    bool toUtf8(std::string_view text, std::string& out, std::size_t& badByte);
    // Whether `text` reads as it is: ASCII alone, in an encoding that keeps ASCII as UTF-8 does.
    bool readsAsIs(std::string_view text) const;
    // `text` in UTF-8 in place, as a message tells it: nothing when it reads, else why not ("byte
    // 2 (\x81) is no character of CP1252"), the text left as it was.
    std::optional<std::string> recode(std::string& text);

private:
    std::string encoding_;
    void* iconv_;
    bool asciiAsIs_ = false;  // the encoding's bytes below 0x80 are ASCII, as in UTF-8
};

}  // namespace host::gdal
