#pragma once
class QgsProject;
#include "host/map.h"
#include "host/ref.h"
namespace host::qgis {
// The application over a QGIS project: its document has one map, the project's layer tree, and
// its standalone tables. The project must outlive what this returns.
Ref<IApplication> newQgisApplication(QgsProject& project);
}  // namespace host::qgis
