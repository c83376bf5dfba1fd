#include "host/qgis/project_data_files.h"

#include <qgsmaplayer.h>
#include <qgsproject.h>

#include "host/data_file_set.h"
#include "host/file_identity.h"
#include "host/qgis/layer_core.h"

namespace host::qgis {

bool projectHoldsFile(QgsProject& project, const std::string& path) {
    if (!entryIdentity(path)) return false;  // nothing there: no walk over the project
    DataFileSet ids;
    // Every layer of the project, in the layer tree or not: none may be written over.
    const auto layers = project.mapLayers();
    for (auto it = layers.cbegin(); it != layers.cend(); ++it) {
        if (it.value()) ids.addSource(sourcePath(*it.value()));
    }
    return ids.holds(path);
}

}  // namespace host::qgis
