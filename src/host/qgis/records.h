#pragma once
#include <qgsfeature.h>

#include <cstdint>
#include <memory>

#include "host/qgis/layer_core.h"
#include "host/rows.h"

namespace host::qgis {

// A row or feature over one QgsFeature, read through the field list of its class. The records of
// a QGIS layer are read only: the tool writes only into the shapefile store.
class RecordBase : public virtual IRowBuffer {
public:
    RecordBase(std::shared_ptr<LayerCore> core, QgsFeature feature);

    Variant Value(std::int32_t index) const override;
    // Fails: a record read from the project is not written to.
    void SetValue(std::int32_t index, const Variant& value) override;
    Ref<IFields> Fields() const override { return core_->schema().fields(); }

    // Recycling cursors refill one record with the next feature.
    void refill(QgsFeature feature) { feature_ = std::move(feature); }

protected:
    std::int32_t oid() const;
    const QgsFeature& feature() const { return feature_; }

private:
    std::shared_ptr<LayerCore> core_;
    QgsFeature feature_;
};

class Row final : public IRow, public RecordBase {
public:
    using RecordBase::RecordBase;
    std::int32_t OID() const override { return oid(); }
};

class Feature final : public IFeature, public RecordBase {
public:
    using RecordBase::RecordBase;
    std::int32_t OID() const override { return oid(); }
    // A point as the host's point (Z a quiet NaN when it has none), any other shape as its type.
    Ref<IGeometry> Shape() const override;
    void SetShape(const Ref<IGeometry>& shape) override;
};

}  // namespace host::qgis
