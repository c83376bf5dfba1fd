#pragma once
#include <memory>

#include "host/gdal/class_core.h"
#include "host/table.h"
#include "host/workspace.h"

namespace host::gdal {

// A table over an OGR layer: the identifier field, then the attributes.
class OgrTable final : public ITable, public IDataset {
public:
    explicit OgrTable(std::shared_ptr<ClassCore> core) : core_(std::move(core)) {}
    const std::shared_ptr<ClassCore>& core() const { return core_; }

    Ref<IFields> Fields() const override { return core_->schema().fields(); }
    std::int32_t FindField(const std::string& name) const override;
    std::string AliasName() const override { return core_->name(); }
    std::int32_t RowCount(const Ref<IQueryFilter>& filter) const override;
    Ref<ICursor> Search(const Ref<IQueryFilter>& filter, bool recycling) override;

    std::string Name() const override { return core_->name(); }
    Ref<IWorkspace> Workspace() const override;

private:
    std::shared_ptr<ClassCore> core_;
};

// A feature class over an OGR layer: the identifier field, "Shape", then the attributes. Classes
// a store creates are writable.
class OgrFeatureClass final : public IFeatureClass, public IDataset, public IGeoDataset {
public:
    explicit OgrFeatureClass(std::shared_ptr<ClassCore> core) : core_(std::move(core)) {}
    const std::shared_ptr<ClassCore>& core() const { return core_; }

    Ref<IFields> Fields() const override { return core_->schema().fields(); }
    std::int32_t FindField(const std::string& name) const override;
    std::string AliasName() const override { return core_->name(); }
    GeometryKind ShapeType() const override { return core_->shapeType(); }
    std::int32_t FeatureCount(const Ref<IQueryFilter>& filter) const override;
    Ref<IFeatureCursor> Search(const Ref<IQueryFilter>& filter, bool recycling) override;
    Ref<IFeatureBuffer> CreateFeatureBuffer() override;
    Ref<IFeatureCursor> Insert(bool useBuffering) override;

    std::string Name() const override { return core_->name(); }
    Ref<IWorkspace> Workspace() const override;
    Ref<ISpatialReference> SpatialReference() const override { return core_->spatialReference(); }

private:
    std::shared_ptr<ClassCore> core_;
};

}  // namespace host::gdal
