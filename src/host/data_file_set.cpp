#include "host/data_file_set.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "host/fields.h"
#include "host/shapefile/shapefile_parts.h"

namespace fs = std::filesystem;

namespace host {
namespace {

// Files readers take beside a data file "name.ext" as "name" + one of these (any case): CSV
// field types, projections, world files, overviews, masks, metadata.
constexpr std::array<const char*, 14> kSideExtensions = {
    ".csvt", ".prj", ".tfw", ".tifw", ".tfwx", ".wld", ".jgw",
    ".pgw",  ".gfw", ".bpw", ".ovr",  ".msk",  ".xml", ".aux.xml"};

bool isSideFile(const std::string& name, const std::string& stem, const std::string& fileName,
                bool isShapefile) {
    // "roads.shp.xml", "dem.tif.aux.xml", "dem.tif.ovr": the whole file name and more.
    if (name.size() > fileName.size() + 1 && name.compare(0, fileName.size(), fileName) == 0 &&
        name[fileName.size()] == '.') {
        return true;
    }
    if (isShapefile && isShapefilePart(name, stem)) return true;
    if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) return false;
    const std::string extension = name.substr(stem.size());
    return std::any_of(kSideExtensions.begin(), kSideExtensions.end(),
                       [&](const char* e) { return equalsIgnoringCase(extension, e); });
}

}  // namespace

void DataFileSet::addFile(const std::string& path) {
    if (auto id = fileIdentity(path)) ids_.insert(*id);
}

void DataFileSet::addSource(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) return;
    addFile(path);
    const bool isFolder = fs::is_directory(path, ec);
    const fs::path file(path);
    const fs::path folder = isFolder ? file : file.has_parent_path() ? file.parent_path() : ".";
    const std::string fileName = file.filename().string();
    const std::string stem = file.stem().string();
    // A shapefile named by any of its parts (roads.shp, roads.dbf) has all of them.
    const bool isShapefile = !isFolder && isShapefilePart(fileName, stem);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isFolder || isSideFile(name, stem, fileName, isShapefile)) addFile(it->path().string());
    }
}

bool DataFileSet::holds(const std::string& path) const {
    const auto target = fileIdentity(path);
    const auto entry = entryIdentity(path);
    return (target && ids_.count(*target)) || (entry && ids_.count(*entry));
}

}  // namespace host
