#include "host/qgis/project_map.h"

#include <qgslayertree.h>
#include <qgslayertreelayer.h>
#include <qgsproject.h>
#include <qgsvectorlayer.h>

#include <memory>
#include <vector>

#include "host/host_error.h"
#include "host/output_store.h"
#include "host/qgis/map_layers.h"
#include "host/qgis/text.h"
#include "host/workspace.h"

namespace host::qgis {
namespace {

// The layers a Layers call found, walked in order.
class LayerList final : public IEnumLayer {
public:
    explicit LayerList(std::vector<Ref<ILayer>> layers) : layers_(std::move(layers)) {}
    void Reset() override { next_ = 0; }
    Ref<ILayer> Next() override { return next_ < layers_.size() ? layers_[next_++] : nullptr; }

private:
    std::vector<Ref<ILayer>> layers_;
    std::size_t next_ = 0;
};

// Depth first, a group layer before the layers it holds.
void collect(const std::vector<Ref<ILayer>>& layers, bool recursive, bool featureLayersOnly,
             std::vector<Ref<ILayer>>& out) {
    for (const auto& layer : layers) {
        if (!featureLayersOnly || layer.Is<IFeatureLayer>()) out.push_back(layer);
        if (!recursive) continue;
        if (auto group = std::dynamic_pointer_cast<ICompositeLayer>(layer.shared())) {
            std::vector<Ref<ILayer>> children;
            for (std::int32_t i = 0; i < group->Count(); ++i) children.push_back(group->Layer(i));
            collect(children, recursive, featureLayersOnly, out);
        }
    }
}

[[noreturn]] void outOfRange(const std::string& what, std::int32_t index, std::size_t count) {
    throw HostError(err::kSubscriptOutOfRange, "Quorvane.Host",
                    "Subscript out of range: " + what + " " + std::to_string(index) + " of " +
                        std::to_string(count));
}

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
    if (index < 0 || static_cast<std::size_t>(index) >= layers.size()) {
        outOfRange("layer", index, layers.size());
    }
    return layers[static_cast<std::size_t>(index)];
}

Ref<IEnumLayer> ProjectMap::Layers(const Ref<UID>& uid, bool recursive) const {
    const std::string id = uid ? uid->Value() : "";
    const bool featureLayersOnly = !id.empty();
    if (featureLayersOnly && !equalsIgnoringCase(id, kGeoFeatureLayerUID)) {
        throw HostError(err::kInvalidArgument, "Quorvane.Host",
                        "Invalid procedure call or argument: the map knows no layer kind " + id);
    }
    std::vector<Ref<ILayer>> found;
    collect(childLayers(*project_.layerTreeRoot()), recursive, featureLayersOnly, found);
    return std::make_shared<LayerList>(std::move(found));
}

void ProjectMap::AddLayer(const Ref<ILayer>& layer) {
    if (!layer) raiseObjectNotSet("layer to add");
    Ref<IDataset> dataset = layer.As<IFeatureLayer>()->FeatureClass().As<IDataset>();
    if (!dataset) raiseObjectNotSet("the feature class of the layer to add");
    // The store that created the class knows its files; QGIS opens them through OGR.
    const IOutputStore& store = outputStore();
    const std::string path = store.LayerSource(*dataset);
    auto added = std::make_unique<QgsVectorLayer>(qtext(path), qtext(layer->Name()), "ogr");
    if (!added->isValid()) {
        raiseHost(err::kHostFailure, "QGIS cannot open the new " + store.Kind() + " " + path +
                                         ": " + utf8(added->error().summary()));
    }
    // Into the project without a tree node, then a node of our own at the very top. The project
    // owns the layer once it took it.
    if (!project_.addMapLayer(added.get(), false)) {
        raiseHost(err::kHostFailure, "QGIS did not take the new layer " + path);
    }
    project_.layerTreeRoot()->insertLayer(0, added.release());
}

std::int32_t ProjectMap::StandaloneTableCount() const {
    return static_cast<std::int32_t>(tables(project_).size());
}

Ref<IStandaloneTable> ProjectMap::StandaloneTable(std::int32_t index) const {
    const std::vector<QgsVectorLayer*> found = tables(project_);
    if (index < 0 || static_cast<std::size_t>(index) >= found.size()) {
        outOfRange("standalone table", index, found.size());
    }
    return std::make_shared<qgis::StandaloneTable>(*found[static_cast<std::size_t>(index)]);
}

}  // namespace host::qgis
