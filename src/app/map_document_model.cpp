#include "app/map_document_model.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace app::document {
namespace {

constexpr const char* kLayerNameSuffix = "|layername=";

// The path part of a source and its optional "|layername=NAME" suffix.
std::pair<std::string, std::string> splitSource(const std::string& source) {
    auto at = source.find(kLayerNameSuffix);
    if (at == std::string::npos) return {source, ""};
    return {source.substr(0, at), source.substr(at)};
}

// GDAL's virtual file systems, URLs and driver-prefixed connection strings ("PG:…", "GPKG:…")
// are no file paths to resolve.
bool isPlainPath(const std::string& path) {
    if (path.rfind("/vsi", 0) == 0 || path.find("://") != std::string::npos) return false;
    auto colon = path.find(':');
    if (colon == std::string::npos || colon == 0) return true;
    bool prefix =
        std::isalpha(static_cast<unsigned char>(path[0])) &&
        std::all_of(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(colon),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
    return !prefix;
}

}  // namespace

std::string resolveSource(const std::string& source, const fs::path& folder) {
    auto [path, suffix] = splitSource(source);
    if (!isPlainPath(path) || fs::path(path).is_absolute()) return source;
    return (folder / path).lexically_normal().string() + suffix;
}

// Relative to the document's folder when the file is inside it or in a folder beside it;
// otherwise absolute, so that the document does not depend on the folder it was written from.
std::string relativeSource(const std::string& source, const fs::path& folder) {
    auto [path, suffix] = splitSource(source);
    if (!isPlainPath(path)) return source;
    fs::path absolute = fs::absolute(path).lexically_normal();
    std::error_code ec;
    fs::path relative = fs::relative(absolute, folder, ec);
    if (ec || relative.empty()) return absolute.string() + suffix;
    int up = 0;
    for (const auto& part : relative) up += part == "..";
    return (up <= 1 ? relative : absolute).string() + suffix;
}

fs::path folderOf(const std::string& file) {
    return fs::absolute(file).lexically_normal().parent_path();
}

}  // namespace app::document
