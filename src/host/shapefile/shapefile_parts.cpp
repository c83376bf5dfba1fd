/*
 * Decides which entries of a folder make up one shapefile, judging by name alone. A path is
 * reduced to its base, an entry belongs when its name is that base plus a listed companion
 * extension, and the folder search applies both rules. The base is compared byte for byte but the
 * extension in any case, so "roads.SHP" is a part of "roads" and "ROADS.shp" is not.
 */
#include "host/shapefile/shapefile_parts.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "host/fields.h"

namespace fs = std::filesystem;

namespace host {
namespace {

// Lower case; compared ignoring case. The indexes are the format's own (.sbn/.sbx, .fbn/.fbx,
// .ain/.aih, .atx, .ixs/.mxs), GDAL's and QGIS's (.qix, .ind/.idm), and QGIS's old projection file
// (.qpj).
constexpr std::array<const char*, 20> kCompanions = {
    ".shp", ".shx", ".dbf", ".prj", ".cpg", ".sbn", ".sbx", ".fbn", ".fbx",     ".ain",
    ".aih", ".atx", ".ixs", ".mxs", ".qix", ".ind", ".idm", ".qpj", ".shp.xml", ".osf"};

}  // namespace

std::string shapefileBase(const std::string& path) {
    // A file name that is nothing but ".shp" stays whole, since cutting it would leave no name:
    // ".shp" fails the size test and "dir/.shp" the slash test.
    if (path.size() > 4 && equalsIgnoringCase(path.substr(path.size() - 4), ".shp") &&
        path[path.size() - 5] != '/') {
        return path.substr(0, path.size() - 4);
    }
    return path;
}

bool isShapefilePart(const std::string& fileName, const std::string& baseName) {
    if (baseName.empty() || fileName.size() <= baseName.size() ||
        fileName.compare(0, baseName.size(), baseName) != 0) {
        return false;
    }
    // The whole remainder must match: "roads.shp.xml" leaves ".shp.xml", which is listed, while
    // "roads.old.shp" leaves ".old.shp", which is not.
    const std::string extension = fileName.substr(baseName.size());
    return std::any_of(kCompanions.begin(), kCompanions.end(),
                       [&](const char* c) { return equalsIgnoringCase(extension, c); });
}

std::vector<std::string> existingShapefileParts(const std::string& path) {
    const fs::path base(shapefileBase(path));
    const std::string baseName = base.filename().string();
    std::vector<std::string> parts;
    // A path that ends in a slash names no file, so it has no parts.
    if (baseName.empty()) return parts;
    const fs::path folder = base.has_parent_path() ? base.parent_path() : fs::path(".");
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        // A folder that cannot be listed can still hold the files: probe the usual spellings.
        for (const char* companion : kCompanions) {
            for (const std::string& ext : {std::string(companion), upperCase(companion)}) {
                const fs::path candidate = folder / (baseName + ext);
                std::error_code sec;
                // The link itself is examined, not its target, so a dangling link counts as
                // present.
                if (fs::symlink_status(candidate, sec).type() != fs::file_type::not_found && !sec)
                    parts.push_back(candidate.string());
            }
        }
    }
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        if (isShapefilePart(it->path().filename().string(), baseName))
            parts.push_back((folder / it->path().filename()).string());
    }
    // Directory iteration has no set order; sorting gives callers the same list each time.
    std::sort(parts.begin(), parts.end());
    parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
    return parts;
}

}  // namespace host
