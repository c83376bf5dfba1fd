#pragma once
#include <ogr_feature.h>

#include <cstdint>
#include <memory>

#include "host/gdal/class_core.h"
#include "host/rows.h"

namespace host::gdal {

// A row or feature over one OGRFeature, read through the field list of its class.
class RecordBase : public virtual IRowBuffer {
public:
    RecordBase(std::shared_ptr<ClassCore> core, OGRFeatureUniquePtr feature);

    Variant Value(std::int32_t index) const override;
    void SetValue(std::int32_t index, const Variant& value) override;
    Ref<IFields> Fields() const override { return core_->schema().fields(); }

    const std::shared_ptr<ClassCore>& core() const { return core_; }
    OGRFeature& feature() const { return *feature_; }
    // Recycling cursors refill one record with the next feature.
    void refill(OGRFeatureUniquePtr feature) { feature_ = std::move(feature); }

protected:
    std::int32_t oid() const;

private:
    std::shared_ptr<ClassCore> core_;
    OGRFeatureUniquePtr feature_;
};

class OgrRow final : public IRow, public RecordBase {
public:
    using RecordBase::RecordBase;
    std::int32_t OID() const override { return oid(); }
};

// A feature read from a class, or a feature buffer to insert into it.
class OgrFeature final : public IFeature, public RecordBase {
public:
    using RecordBase::RecordBase;
    std::int32_t OID() const override { return oid(); }
    Ref<IGeometry> Shape() const override;
    void SetShape(const Ref<IGeometry>& shape) override;
};

}  // namespace host::gdal
