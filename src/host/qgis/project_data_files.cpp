#include "host/qgis/project_data_files.h"

#include <qgsmaplayer.h>
#include <qgsproject.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <system_error>

#include "host/fields.h"
#include "host/file_identity.h"
#include "host/qgis/layer_core.h"
#include "host/shapefile_parts.h"

namespace fs = std::filesystem;

namespace host::qgis {
namespace {

// Files readers take beside a data file "name.ext" as "name" + one of these (any case): CSV
// field types, projections, world files, overviews, masks, metadata.
constexpr std::array<const char*, 14> kSideExtensions = {
    ".csvt", ".prj", ".tfw", ".tifw", ".tfwx", ".wld", ".jgw",
    ".pgw",  ".gfw", ".bpw", ".ovr",  ".msk",  ".xml", ".aux.xml"};

using Identities = std::set<FileIdentity>;

void addFile(Identities& ids, const fs::path& path) {
    if (auto id = fileIdentity(path.string())) ids.insert(*id);
}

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

// What a source names on disk, whether QGIS could open it or not: the file or folder itself, and
// the files beside it that belong to it (a folder source: everything in it).
void addSourceFiles(Identities& ids, const std::string& source) {
    std::error_code ec;
    if (source.empty() || !fs::exists(source, ec)) return;
    const fs::path file(source);
    addFile(ids, file);
    const bool isFolder = fs::is_directory(file, ec);
    const fs::path folder = isFolder ? file : file.has_parent_path() ? file.parent_path() : ".";
    const std::string fileName = file.filename().string();
    const std::string stem = file.stem().string();
    const bool isShapefile = !isFolder && isShapefilePart(fileName, stem);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isFolder || isSideFile(name, stem, fileName, isShapefile)) addFile(ids, it->path());
    }
}

}  // namespace

bool projectHoldsFile(QgsProject& project, const std::string& path) {
    const auto target = fileIdentity(path);
    const auto entry = entryIdentity(path);
    if (!target && !entry) return false;
    Identities ids;
    // Every layer of the project, in the layer tree or not: none may be written over.
    const auto layers = project.mapLayers();
    for (auto it = layers.cbegin(); it != layers.cend(); ++it) {
        if (it.value()) addSourceFiles(ids, sourcePath(*it.value()));
    }
    return (target && ids.count(*target)) || (entry && ids.count(*entry));
}

}  // namespace host::qgis
