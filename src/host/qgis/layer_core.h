#pragma once
#include <qgsfeatureiterator.h>
#include <qgsfeaturerequest.h>
#include <qgsvectorlayer.h>

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "host/geometry.h"
#include "host/qgis/field_schema.h"
#include "host/ref.h"

namespace host::qgis {

// What a table or feature class over one QGIS vector layer shares with its rows and cursors. It
// watches the layer instead of owning it: the project does, and a layer removed from the project
// fails every use with 91 instead of a crash.
class LayerCore {
public:
    LayerCore(QgsVectorLayer& layer, ClassKind kind);

    // 91 when the project no longer holds the layer.
    QgsVectorLayer& layer() const;
    const Schema& schema() const { return schema_; }
    ClassKind kind() const { return schema_.kind(); }
    const Ref<ISpatialReference>& spatialReference() const { return spatialReference_; }
    GeometryKind shapeType() const { return shapeType_; }
    // "layer NAME (provider P, source S)", for error messages.
    std::string context() const;

    // The records the layer shows (its subset string applied) that the filter, a QGIS
    // expression, lets through (all for an empty one), counted by reading them.
    std::int32_t count(const std::string& where) const;
    // Gives a request the filter; fails naming it when QGIS cannot parse it.
    void applyWhere(QgsFeatureRequest& request, const std::string& where) const;
    // The features the layer shows for the request, its uncommitted edits included, as QGIS's
    // own tools read them. Fails, the message starting with `task` ("Reading the records"), when
    // QGIS cannot read the layer; 91 when the project no longer holds it.
    QgsFeatureIterator features(const QgsFeatureRequest& request, const std::string& task) const;
    // Called once `iterator` delivered its last feature: fails as features() does when QGIS
    // tells only then that it could not read the layer.
    void checkEnd(const QgsFeatureIterator& iterator, const std::string& task) const;

    // The dataset's name and folder, as the GDAL host tells them for the same file: the file's
    // base name (or the OGR layer the source names) and its absolute folder; for sources that
    // are no file, the layer's name and an empty folder.
    std::string name() const;
    std::string workspacePath() const;

private:
    [[noreturn]] void unreadable(const std::string& task) const;

    QPointer<QgsVectorLayer> layer_;
    std::string name_;  // kept for messages after the layer is gone
    Ref<ISpatialReference> spatialReference_;
    GeometryKind shapeType_;
    Schema schema_;
};

// The file path a layer's source names, as QGIS's provider decodes it; empty for none.
std::string sourcePath(const QgsMapLayer& layer);

}  // namespace host::qgis
