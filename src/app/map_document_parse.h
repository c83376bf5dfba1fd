#pragma once
#include <cstddef>
#include <string>

#include "app/map_document_model.h"

namespace app {

// No map needs a document this large; the bound keeps a wrong file from filling memory.
inline constexpr std::size_t kMaxMapDocumentBytes = 16 * 1024 * 1024;

// The text of a map document file (a regular file, or a link to one). Throws DocumentError when
// it cannot be read, is no regular file (a folder, device, FIFO or socket) or holds more than
// kMaxMapDocumentBytes.
std::string readMapDocumentFile(const std::string& path);

// Checks a map document's text into its model, with sources resolved against the folder of
// `file`. Opens nothing. Throws DocumentError naming `file` and the place in it: "line L, column
// C" for what makes the text no JSON (or JSON nested too deeply, a NUL character, a repeated key),
// else the JSON path of the value ("maps[0].layers[1]").
document::Document parseMapDocument(const std::string& text, const std::string& file);

}  // namespace app
