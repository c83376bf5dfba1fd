/*
 * Flattens a tree of layers into one list and hands it out through an enumerator. layersOfKind
 * checks the identifier, collect walks the layers and fills the list, and LayerList then owns it,
 * so layers added to the map later do not show up in a walk already begun.
 */
#include "host/layer_list.h"

#include <string>
#include <utility>

#include "host/fields.h"
#include "host/host_error.h"

namespace host {
namespace {

// The layers a Layers call found, walked in order.
class LayerList final : public IEnumLayer {
public:
    explicit LayerList(std::vector<Ref<ILayer>> layers) : layers_(std::move(layers)) {}
    void Reset() override { next_ = 0; }
    // Past the end it keeps returning null until Reset.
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
        // A group is entered even when featureLayersOnly kept the group itself out, so feature
        // layers nested in it are still found.
        if (auto group = std::dynamic_pointer_cast<ICompositeLayer>(layer.shared())) {
            std::vector<Ref<ILayer>> children;
            for (std::int32_t i = 0; i < group->Count(); ++i) children.push_back(group->Layer(i));
            collect(children, recursive, featureLayersOnly, out);
        }
    }
}

}  // namespace

Ref<IEnumLayer> layersOfKind(const std::vector<Ref<ILayer>>& top, const Ref<UID>& uid,
                             bool recursive) {
    const std::string id = uid ? uid->Value() : "";
    // A null uid and one with an empty value both mean all layers.
    const bool featureLayersOnly = !id.empty();
    if (featureLayersOnly && !equalsIgnoringCase(id, kGeoFeatureLayerUID)) {
        throw HostError(err::kInvalidArgument, "Quorvane.Host",
                        "Invalid procedure call or argument: the map knows no layer kind " + id);
    }
    std::vector<Ref<ILayer>> found;
    collect(top, recursive, featureLayersOnly, found);
    return std::make_shared<LayerList>(std::move(found));
}

}  // namespace host
