#include "host/gdal/map_document.h"

namespace host::gdal {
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

}  // namespace

Ref<ILayer> Map::Layer(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= layers_.size()) {
        outOfRange("layer", index, layers_.size());
    }
    return layers_[static_cast<std::size_t>(index)];
}

Ref<IEnumLayer> Map::Layers(const Ref<UID>& uid, bool recursive) const {
    const std::string id = uid ? uid->Value() : "";
    const bool featureLayersOnly = !id.empty();
    if (featureLayersOnly && !equalsIgnoringCase(id, kGeoFeatureLayerUID)) {
        throw HostError(err::kInvalidArgument, "Quorvane.Host",
                        "Invalid procedure call or argument: the map knows no layer kind " + id);
    }
    std::vector<Ref<ILayer>> found;
    collect(layers_, recursive, featureLayersOnly, found);
    return std::make_shared<LayerList>(std::move(found));
}

void Map::AddLayer(const Ref<ILayer>& layer) {
    if (!layer) raiseObjectNotSet("layer to add");
    layers_.insert(layers_.begin(), layer);
}

Ref<IStandaloneTable> Map::StandaloneTable(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= tables_.size()) {
        outOfRange("standalone table", index, tables_.size());
    }
    return tables_[static_cast<std::size_t>(index)];
}

Ref<IMap> Document::FocusMap() const {
    if (focus_ < 0) return nullptr;
    return maps_[static_cast<std::size_t>(focus_)];
}

void Document::addMap(const Ref<IMap>& map, bool focus) {
    maps_.push_back(map);
    if (focus || focus_ < 0) focus_ = static_cast<int>(maps_.size()) - 1;
}

}  // namespace host::gdal
