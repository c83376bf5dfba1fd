#pragma once
#include <string>
#include <vector>

namespace host {

// The files a shapefile consists of: its base name followed by one of the format's companion
// extensions (".shp", ".shx", ".dbf", ".prj", ".cpg", the spatial and attribute indexes, the
// ".shp.xml" metadata), in any letter case. Nothing else of the folder belongs to it, however
// its name begins.

// The path a shapefile is written under, without extension: the chosen path less a ".shp" it
// ends in (any case). "roads.shp" and "roads" give "roads"; "keep2.shp." and "roads.dbf" are
// base names of their own.
std::string shapefileBase(const std::string& path);

// Whether `fileName` (a name, no folder) is `baseName` followed by a companion extension.
bool isShapefilePart(const std::string& fileName, const std::string& baseName);

// The entries of the folder of `path` that are parts of the shapefile named by `path`, whatever
// their kind: files, folders, symbolic links (dangling ones too). Full paths, sorted.
std::vector<std::string> existingShapefileParts(const std::string& path);

}  // namespace host
