#pragma once
class QgsProject;
#include <string>

namespace host::qgis {

// Whether `path` reaches, by file identity, a file behind a layer of the project (any kind, any
// depth, valid or not): the file its source names as QGIS's provider decodes it, the other parts
// of a shapefile, and the side files beside it (".csvt", ".prj", world files, overviews,
// ".aux.xml", ...).
bool projectHoldsFile(QgsProject& project, const std::string& path);

}  // namespace host::qgis
