#pragma once
#include <string>

#include "app/map_document_model.h"

namespace app {

// The text of a map document file. Throws DocumentError when it cannot be read.
std::string readMapDocumentFile(const std::string& path);

// Checks a map document's text into its model, with sources resolved against the folder of
// `file`. Opens nothing. Throws DocumentError naming `file` and the place in it.
document::Document parseMapDocument(const std::string& text, const std::string& file);

}  // namespace app
