#pragma once
#include <memory>

#include "host/qgis/layer_core.h"
#include "host/table.h"
#include "host/workspace.h"

namespace host::qgis {

// A table over a QGIS vector layer without geometry: the identifier field, then the attributes.
class LayerTable final : public ITable, public IDataset {
public:
    explicit LayerTable(std::shared_ptr<LayerCore> core) : core_(std::move(core)) {}
    const std::shared_ptr<LayerCore>& core() const { return core_; }

    Ref<IFields> Fields() const override { return core_->schema().fields(); }
    std::int32_t FindField(const std::string& name) const override;
    std::string AliasName() const override { return core_->datasetName(); }
    // The records the layer shows that the filter lets through.
    std::int32_t RowCount(const Ref<IQueryFilter>& filter) const override;
    Ref<ICursor> Search(const Ref<IQueryFilter>& filter, bool recycling) override;

    std::string Name() const override { return core_->datasetName(); }
    Ref<IWorkspace> Workspace() const override;

private:
    std::shared_ptr<LayerCore> core_;
};

// A feature class over a QGIS vector layer with geometry: the identifier field, "Shape", then the
// attributes. It reads only; creating buffers or inserting fails.
class LayerFeatureClass final : public IFeatureClass, public IDataset, public IGeoDataset {
public:
    explicit LayerFeatureClass(std::shared_ptr<LayerCore> core) : core_(std::move(core)) {}
    const std::shared_ptr<LayerCore>& core() const { return core_; }

    Ref<IFields> Fields() const override { return core_->schema().fields(); }
    std::int32_t FindField(const std::string& name) const override;
    std::string AliasName() const override { return core_->datasetName(); }
    GeometryKind ShapeType() const override { return core_->shapeType(); }
    // The features the layer shows that the filter lets through.
    std::int32_t FeatureCount(const Ref<IQueryFilter>& filter) const override;
    Ref<IFeatureCursor> Search(const Ref<IQueryFilter>& filter, bool recycling) override;
    Ref<IFeatureBuffer> CreateFeatureBuffer() override;
    Ref<IFeatureCursor> Insert(bool useBuffering) override;

    std::string Name() const override { return core_->datasetName(); }
    Ref<IWorkspace> Workspace() const override;
    Ref<ISpatialReference> SpatialReference() const override { return core_->spatialReference(); }

private:
    std::shared_ptr<LayerCore> core_;
};

}  // namespace host::qgis
