/*
 * Presents a single QGIS layer through the application, document and map interfaces.
 * newLayerApplication() builds a LayerDocument, which creates one LayerMap over the layer, and
 * gives it to a DocumentApplication. The document also answers which files are in use, asking the
 * project first and then the layer.
 */
#include "host/qgis/layer_application.h"

#include <qgsproject.h>
#include <qgsvectorlayer.h>

#include <QPointer>
#include <vector>

#include "host/data_file_set.h"
#include "host/data_files.h"
#include "host/document_application.h"
#include "host/host_error.h"
#include "host/layer_list.h"
#include "host/qgis/layer_core.h"
#include "host/qgis/map_layers.h"
#include "host/qgis/project_data_files.h"

namespace host::qgis {
namespace {

// The constructor puts the layer in either layers_ or table_, so the two counts add up to 1. The
// choice is made once; an invalid layer is no standalone table and so becomes a feature layer.
class LayerMap final : public IMap, public IStandaloneTableCollection {
public:
    LayerMap(QgsVectorLayer& layer, Ref<ISpatialReference> tableSr) {
        if (isStandaloneTable(&layer))
            table_ = std::make_shared<qgis::StandaloneTable>(layer, std::move(tableSr));
        else
            layers_.push_back(std::make_shared<FeatureLayer>(layer));
    }

    std::string Name() const override { return "Layers"; }
    std::int32_t LayerCount() const override { return static_cast<std::int32_t>(layers_.size()); }
    Ref<ILayer> Layer(std::int32_t index) const override {
        return layers_[checkedIndex(index, layers_.size(), "layer")];
    }
    Ref<IEnumLayer> Layers(const Ref<UID>& uid, bool recursive) const override {
        return layersOfKind(layers_, uid, recursive);
    }
    void AddLayer(const Ref<ILayer>&) override {
        raiseHost(err::kHostFailure, "This map takes no layers: its host adds the output itself");
    }

    std::int32_t StandaloneTableCount() const override { return table_ ? 1 : 0; }
    Ref<IStandaloneTable> StandaloneTable(std::int32_t index) const override {
        // Checked against the same number StandaloneTableCount() reports, so that count and access
        // agree.
        checkedIndex(index, table_ ? 1 : 0, "standalone table");
        return table_;
    }

private:
    std::vector<Ref<ILayer>> layers_;
    Ref<IStandaloneTable> table_;
};

class LayerDocument final : public IMxDocument, public IDataFiles {
public:
    LayerDocument(QgsVectorLayer& layer, QgsProject* project, Ref<ISpatialReference> tableSr)
        : layer_(&layer),
          project_(project),
          map_(std::make_shared<LayerMap>(layer, std::move(tableSr))) {}

    Ref<IMap> FocusMap() const override { return map_; }
    bool HoldsFile(const std::string& path) const override {
        // The layer is asked about separately below, since there may be no project, or one that
        // does not hold the layer.
        if (project_ && projectHoldsFile(*project_, path)) return true;
        if (!layer_) return false;
        // Built anew on each call, so that a layer whose source has changed is judged by its
        // present file.
        DataFileSet ids;
        ids.addSource(sourcePath(*layer_));
        return ids.holds(path);
    }

private:
    // A QPointer turns null when its object is deleted, which lets HoldsFile() leave out a layer
    // or project that is gone.
    QPointer<QgsVectorLayer> layer_;
    QPointer<QgsProject> project_;
    Ref<IMap> map_;
};

}  // namespace

Ref<IApplication> newLayerApplication(QgsVectorLayer& layer, QgsProject* project,
                                      Ref<ISpatialReference> tableSr) {
    return std::make_shared<DocumentApplication>(
        std::make_shared<LayerDocument>(layer, project, std::move(tableSr)));
}

}  // namespace host::qgis
