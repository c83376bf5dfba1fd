/*
 * Hands out layers and tables by checked position and keeps the focus on a map the document holds.
 */
#include "host/gdal/map_document.h"

#include "host/host_error.h"
#include "host/layer_list.h"

namespace host::gdal {

Ref<ILayer> Map::Layer(std::int32_t index) const {
    return layers_[checkedIndex(index, layers_.size(), "layer")];
}

Ref<IEnumLayer> Map::Layers(const Ref<UID>& uid, bool recursive) const {
    return layersOfKind(layers_, uid, recursive);
}

void Map::AddLayer(const Ref<ILayer>& layer) {
    if (!layer) raiseObjectNotSet("layer to add");
    // The new layer becomes the top one, so the others move down by one position.
    layers_.insert(layers_.begin(), layer);
}

Ref<IStandaloneTable> Map::StandaloneTable(std::int32_t index) const {
    return tables_[checkedIndex(index, tables_.size(), "standalone table")];
}

Ref<IMap> Document::FocusMap() const {
    if (focus_ < 0) return nullptr;
    return maps_[static_cast<std::size_t>(focus_)];
}

void Document::addMap(const Ref<IMap>& map, bool focus) {
    maps_.push_back(map);
    // The first map gets index 0 even when `focus` is false; later ones must ask.
    if (focus || focus_ < 0) focus_ = static_cast<int>(maps_.size()) - 1;
}

}  // namespace host::gdal
