#include "host/gdal/text_recoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "host/host_error.h"

namespace host::gdal {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));

iconv_t openToUtf8(const std::string& encoding) {
    // An empty name would be the locale's encoding, which says nothing of a file.
    if (encoding.empty() || encoding.find('/') != std::string::npos) return kNoConverter;
    return iconv_open("UTF-8", encoding.c_str());
}

bool allAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool knownEncoding(const std::string& name) {
    const iconv_t cd = openToUtf8(name);
    if (cd == kNoConverter) return false;
    iconv_close(cd);
    return true;
}

void requireKnownEncoding(const std::string& name) {
    if (knownEncoding(name)) return;
    throw HostError(err::kInvalidArgument, "Quorvane.Host",
                    "Invalid procedure call or argument: \"" + name +
                        "\" is no encoding iconv knows (ISO-8859-1, CP1252, …)");
}

TextRecoder::TextRecoder(std::string encoding) : encoding_(std::move(encoding)) {
    const iconv_t cd = openToUtf8(encoding_);
    if (cd == kNoConverter) requireKnownEncoding(encoding_);
    iconv_ = cd;
    // Most encodings users name keep ASCII as it is; text of ASCII alone then needs no call.
    std::string ascii;
    for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
    std::string out;
    std::size_t bad = 0;
    asciiAsIs_ = toUtf8(ascii, out, bad) && out == ascii;
}

TextRecoder::~TextRecoder() { iconv_close(static_cast<iconv_t>(iconv_)); }

bool TextRecoder::readsAsIs(std::string_view text) const { return asciiAsIs_ && allAscii(text); }

bool TextRecoder::toUtf8(std::string_view text, std::string& out, std::size_t& badByte) {
    if (readsAsIs(text)) {
        out.assign(text);
        return true;
    }
    const auto cd = static_cast<iconv_t>(iconv_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh state for every text
    // One byte becomes at most four of UTF-8; a stateful encoding may need a little more.
    out.resize(text.size() * 4 + 16);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    const auto grow = [&] {
        const std::size_t done = static_cast<std::size_t>(to - out.data());
        out.resize(out.size() * 2);
        to = out.data() + done;
        toLeft = out.size() - done;
    };
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) {
            grow();
            continue;
        }
        // EILSEQ: no character of the encoding starts here; EINVAL: the text ends inside one.
        badByte = static_cast<std::size_t>(in - text.data());
        return false;
    }
    // What a stateful encoding still holds.
    while (iconv(cd, nullptr, nullptr, &to, &toLeft) == static_cast<std::size_t>(-1)) {
        if (errno != E2BIG) break;
        grow();
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return true;
}

std::optional<std::string> TextRecoder::recode(std::string& text) {
    if (readsAsIs(text)) return std::nullopt;
    std::string out;
    std::size_t bad = 0;
    if (toUtf8(text, out, bad)) {
        text.swap(out);
        return std::nullopt;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[bad]));
    return "byte " + std::to_string(bad + 1) + " (" + hex + ") is no character of " + encoding_;
}

}  // namespace host::gdal
