/*
 * Presents the layer tree of a QGIS project as a map and adds finished output to it. No list is
 * kept: each count or lookup walks the tree again, so an index holds only until the tree changes.
 * Tables are looked for at all depths, while LayerCount and Layer see the top-level nodes only.
 * AddLayer goes from the layer's feature class to its store's source, opens that through
 * outputLayer and hands the result to the project.
 */
#include "host/qgis/project_map.h"

#include <qgslayertree.h>
#include <qgslayertreelayer.h>
#include <qgsproject.h>
#include <qgsvectorlayer.h>

#include <memory>
#include <vector>

#include "host/host_error.h"
#include "host/layer_list.h"
#include "host/output_store.h"
#include "host/qgis/map_layers.h"
#include "host/qgis/output_layer.h"
#include "host/qgis/text.h"
#include "host/workspace.h"

namespace host::qgis {
namespace {

std::vector<QgsVectorLayer*> tables(QgsProject& project) {
    std::vector<QgsVectorLayer*> found;
    for (QgsLayerTreeLayer* node : project.layerTreeRoot()->findLayers()) {
        if (isStandaloneTable(node->layer()))
            found.push_back(qobject_cast<QgsVectorLayer*>(node->layer()));
    }
    return found;
}

}  // namespace

std::int32_t ProjectMap::LayerCount() const {
    return static_cast<std::int32_t>(childLayers(*project_.layerTreeRoot()).size());
}

Ref<ILayer> ProjectMap::Layer(std::int32_t index) const {
    const std::vector<Ref<ILayer>> layers = childLayers(*project_.layerTreeRoot());
    return layers[checkedIndex(index, layers.size(), "layer")];
}

Ref<IEnumLayer> ProjectMap::Layers(const Ref<UID>& uid, bool recursive) const {
    return layersOfKind(childLayers(*project_.layerTreeRoot()), uid, recursive);
}

void ProjectMap::AddLayer(const Ref<ILayer>& layer) {
    if (!layer) raiseObjectNotSet("layer to add");
    Ref<IDataset> dataset = layer.As<IFeatureLayer>()->FeatureClass().As<IDataset>();
    if (!dataset) raiseObjectNotSet("the feature class of the layer to add");
    // The store that created the class knows where it is; QGIS opens it as it would itself.
    const IOutputStore& store = outputStore();
    const OutputLayerSource source = store.LayerSource(*dataset);
    // Names the output in the two error messages below: the table for a database, the source for a
    // file.
    const std::string path = source.connection.empty() ? source.source : source.table;
    auto added = outputLayer(source, layer->Name());
    // Tested before the project sees the layer, so a failure leaves the project as it was.
    if (!added->isValid()) {
        raiseHost(err::kHostFailure, "QGIS cannot open the new " + store.Kind() + " " + path +
                                         ": " + utf8(added->error().summary()));
    }
    // Into the project without a tree node, then a node of our own at the very top. The project
    // owns the layer once it took it.
    if (!project_.addMapLayer(added.get(), false)) {
        // The unique_ptr still owns the layer here, so this throw deletes it.
        raiseHost(err::kHostFailure, "QGIS did not take the new layer " + path);
    }
    // release() comes only after the project took ownership; an earlier one would leak the layer
    // on the failure path.
    project_.layerTreeRoot()->insertLayer(0, added.release());
}

std::int32_t ProjectMap::StandaloneTableCount() const {
    return static_cast<std::int32_t>(tables(project_).size());
}

Ref<IStandaloneTable> ProjectMap::StandaloneTable(std::int32_t index) const {
    const std::vector<QgsVectorLayer*> found = tables(project_);
    return std::make_shared<qgis::StandaloneTable>(
        *found[checkedIndex(index, found.size(), "standalone table")]);
}

}  // namespace host::qgis
