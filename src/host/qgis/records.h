#pragma once
#include <qgsfeature.h>

#include <cstdint>
#include <memory>

#include "host/qgis/layer_core.h"
#include "host/records.h"
#include "host/rows.h"

namespace host::qgis {

// A row or feature over one QgsFeature, read through the field list of its class. The records of
// a QGIS layer are read only: the tool writes only into the shapefile store.
class RecordBase : public RecordOver<LayerCore, RecordBase> {
public:
    RecordBase(std::shared_ptr<LayerCore> core, QgsFeature feature)
        : RecordOver(std::move(core)), feature_(std::move(feature)) {}

    // Fails: a record read from the project is not written to.
    void SetValue(std::int32_t index, const Variant& value) override;

    // Recycling cursors refill one record with the next feature.
    void refill(QgsFeature feature) { feature_ = std::move(feature); }

protected:
    // A feature's shape (see FeatureOver): a point as the host's point (Z a quiet NaN when it has
    // none), any other shape as its type. Setting it fails.
    Ref<IGeometry> shape() const;
    void setShape(const Ref<IGeometry>& shape);
    const QgsFeature& feature() const { return feature_; }

private:
    friend class RecordOver<LayerCore, RecordBase>;
    std::int64_t featureId() const { return feature_.id(); }
    bool idIsNull() const { return FID_IS_NULL(feature_.id()); }
    Variant attributeValue(const FieldSlot& slot, std::int32_t index) const;

    QgsFeature feature_;
};

using Row = RowOver<RecordBase>;

using Feature = FeatureOver<RecordBase>;

}  // namespace host::qgis
