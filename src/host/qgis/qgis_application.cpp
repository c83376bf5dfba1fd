/*
 * Wraps a QGIS project as the document of a host application. The document answers for the map
 * through one ProjectMap and for files through the project's layers.
 */
#include "host/qgis/qgis_application.h"

#include "host/data_files.h"
#include "host/document_application.h"
#include "host/qgis/project_data_files.h"
#include "host/qgis/project_map.h"

namespace host::qgis {
namespace {

// The document of a QGIS project: its one map, the focus map.
class Document final : public IMxDocument, public IDataFiles {
public:
    // The map is made once, so each FocusMap call hands out the same object.
    explicit Document(QgsProject& project)
        : project_(project), map_(std::make_shared<ProjectMap>(project)) {}
    Ref<IMap> FocusMap() const override { return map_; }
    bool HoldsFile(const std::string& path) const override {
        return projectHoldsFile(project_, path);
    }

private:
    QgsProject& project_;
    Ref<IMap> map_;
};

}  // namespace

Ref<IApplication> newQgisApplication(QgsProject& project) {
    return std::make_shared<DocumentApplication>(std::make_shared<Document>(project));
}

}  // namespace host::qgis
