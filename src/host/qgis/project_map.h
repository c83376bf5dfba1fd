#pragma once
class QgsProject;
#include <string>

#include "host/map.h"

namespace host::qgis {

// The project's one map: the top-level nodes of its layer tree, in order (groups as group
// layers; vector layers without geometry left out, as they are its standalone tables, which it
// lists in the tree's depth-first order).
class ProjectMap final : public IMap, public IStandaloneTableCollection {
public:
    explicit ProjectMap(QgsProject& project) : project_(project) {}

    std::string Name() const override { return "Layers"; }
    std::int32_t LayerCount() const override;
    Ref<ILayer> Layer(std::int32_t index) const override;
    Ref<IEnumLayer> Layers(const Ref<UID>& uid, bool recursive) const override;
    // Adds the feature layer's data, a file the shapefile store wrote, as an "ogr" layer named as
    // the layer is, at the top of the layer tree. 13 for a layer that is no feature layer, a host
    // error when QGIS cannot open the file.
    void AddLayer(const Ref<ILayer>& layer) override;

    std::int32_t StandaloneTableCount() const override;
    Ref<IStandaloneTable> StandaloneTable(std::int32_t index) const override;

private:
    QgsProject& project_;
};

}  // namespace host::qgis
