#pragma once
#include <qgslayertreegroup.h>
#include <qgsmaplayer.h>
#include <qgsvectorlayer.h>

#include <QPointer>
#include <string>

#include "host/layers.h"
#include "host/selection.h"
#include "host/workspace.h"

namespace host::qgis {

// Each object watches the QGIS object it stands for: the project owns those, and one that is gone
// fails every use with 91.

// A vector layer with geometry, or one whose source QGIS could not open (its kind unknown): its
// feature class is nothing then. QGIS holds the definition query (the subset string) and the
// selection.
class FeatureLayer final : public IFeatureLayer, public IFeatureSelection, public IGeoDataset {
public:
    explicit FeatureLayer(QgsVectorLayer& layer) : layer_(&layer), name_(layer.name()) {}

    std::string Name() const override;
    void SetName(const std::string& name) override;
    bool Valid() const override;
    Ref<IFeatureClass> FeatureClass() const override;
    // 13: a QGIS layer's data is its own.
    void SetFeatureClass(const Ref<IFeatureClass>& fc) override;
    Ref<IFeatureCursor> Search(const Ref<IQueryFilter>& filter, bool recycling) override;
    Ref<ISelectionSet> SelectionSet() const override;
    Ref<ISpatialReference> SpatialReference() const override;

private:
    QgsVectorLayer& layer() const;
    QPointer<QgsVectorLayer> layer_;
    QString name_;
};

// A group of the layer tree.
class GroupLayer final : public IGroupLayer {
public:
    explicit GroupLayer(QgsLayerTreeGroup& group) : group_(&group), name_(group.name()) {}
    std::string Name() const override;
    void SetName(const std::string& name) override;
    bool Valid() const override { return true; }
    std::int32_t Count() const override;
    Ref<ILayer> Layer(std::int32_t index) const override;

private:
    QgsLayerTreeGroup& group() const;
    QPointer<QgsLayerTreeGroup> group_;
    QString name_;
};

// Any other map layer (raster, mesh, point cloud...): a layer, but no feature layer.
class OtherLayer final : public ILayer {
public:
    explicit OtherLayer(QgsMapLayer& layer) : layer_(&layer), name_(layer.name()) {}
    std::string Name() const override;
    void SetName(const std::string& name) override;
    bool Valid() const override;

private:
    QPointer<QgsMapLayer> layer_;
    QString name_;
};

// A vector layer without geometry. A table has no coordinate system of its own; one its host
// gives it (`sr`) goes to the output, else the output has none.
class StandaloneTable final : public IStandaloneTable, public ITableSelection, public IGeoDataset {
public:
    explicit StandaloneTable(QgsVectorLayer& layer, Ref<ISpatialReference> sr = nullptr)
        : layer_(&layer), name_(layer.name()), sr_(std::move(sr)) {}
    std::string Name() const override;
    void SetName(const std::string& name) override;
    bool Valid() const override;
    Ref<ITable> Table() const override;
    Ref<ISelectionSet> SelectionSet() const override;
    // Nothing unless the host gave the table one.
    Ref<ISpatialReference> SpatialReference() const override { return sr_; }

private:
    QgsVectorLayer& layer() const;
    QPointer<QgsVectorLayer> layer_;
    QString name_;
    Ref<ISpatialReference> sr_;
};

// Whether a map layer is a standalone table: a vector layer QGIS opened, without geometry.
bool isStandaloneTable(const QgsMapLayer* layer);

// The host layers of a layer tree group's children, in order, tables left out (they are the
// map's standalone tables); children whose layer is gone are passed over.
std::vector<Ref<ILayer>> childLayers(const QgsLayerTreeGroup& group);

}  // namespace host::qgis
