// Feeds arbitrary text to the map document parser. A DocumentError is the expected answer to a
// bad document; any other exception, a crash, a sanitizer report or a timeout is a finding. The
// message itself must stay a short, printable line that starts with the file's name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/map_document.h"
#include "app/map_document_parse.h"

namespace {

constexpr const char* kFile = "/tmp/fuzz/map.json";
// Places nest at most as deep as the groups do, and values are shown cut, so a message stays
// well under this whatever the input.
constexpr std::size_t kMaxMessage = 4096;

[[noreturn]] void finding(const char* what, const std::string& message) {
    std::fprintf(stderr, "finding: %s: %.300s\n", what, message.c_str());
    std::abort();
}

void checkMessage(const std::string& message) {
    if (message.rfind(std::string(kFile) + ": ", 0) != 0) finding("no file name", message);
    if (message.size() > kMaxMessage) finding("message too long", message);
    for (unsigned char c : message)
        if (c < 0x20 || c == 0x7F) finding("control character in message", message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        app::parseMapDocument(text, kFile);
    } catch (const app::DocumentError& e) {
        checkMessage(e.what());
    }
    return 0;
}
