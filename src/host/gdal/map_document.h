/*
 * Holds the built content in plain ordered lists: a document owns its maps, and a map its layers
 * and tables. The builder fills them through the append methods and addMap, while the tool reads
 * them through the interfaces.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/data_files.h"
#include "host/layers.h"
#include "host/map.h"

namespace host::gdal {

// A map: its layers (position 0 is the top) and its standalone tables.
class Map final : public IMap, public IStandaloneTableCollection {
public:
    explicit Map(std::string name) : name_(std::move(name)) {}

    std::string Name() const override { return name_; }
    std::int32_t LayerCount() const override { return static_cast<std::int32_t>(layers_.size()); }
    Ref<ILayer> Layer(std::int32_t index) const override;
    Ref<IEnumLayer> Layers(const Ref<UID>& uid, bool recursive) const override;
    void AddLayer(const Ref<ILayer>& layer) override;

    std::int32_t StandaloneTableCount() const override {
        return static_cast<std::int32_t>(tables_.size());
    }
    Ref<IStandaloneTable> StandaloneTable(std::int32_t index) const override;

    // The builder appends below what the map already holds.
    void appendLayer(const Ref<ILayer>& layer) { layers_.push_back(layer); }
    // Unlike AddLayer, the append methods leave existing positions unchanged.
    void appendTable(const Ref<IStandaloneTable>& table) { tables_.push_back(table); }

private:
    std::string name_;
    std::vector<Ref<ILayer>> layers_;
    std::vector<Ref<IStandaloneTable>> tables_;
};

class Document final : public IMxDocument, public IDataFiles {
public:
    Ref<IMap> FocusMap() const override;
    bool HoldsFile(const std::string& path) const override;

    void addMap(const Ref<IMap>& map, bool focus);
    // A reference to the live list: adding a map may invalidate iterators into it.
    const std::vector<Ref<IMap>>& maps() const { return maps_; }
    int focusIndex() const { return focus_; }

private:
    std::vector<Ref<IMap>> maps_;
    // An index into maps_, or -1 while there are no maps. It stays valid because maps are only
    // ever added at the end.
    int focus_ = -1;
};

}  // namespace host::gdal
