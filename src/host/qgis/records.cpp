#include "host/qgis/records.h"

#include <qgsgeometry.h>
#include <qgspoint.h>

#include <limits>

#include "host/host_error.h"
#include "host/qgis/field_values.h"

namespace host::qgis {
namespace {

// A shape the tool never takes apart: it tells its type and nothing else.
class OtherGeometry final : public IGeometry {
public:
    explicit OtherGeometry(GeometryKind type) : type_(type) {}
    GeometryKind GeometryType() const override { return type_; }

private:
    GeometryKind type_;
};

[[noreturn]] void readOnly() {
    raiseHost(err::kHostFailure, "The records of a QGIS layer are read only");
}

}  // namespace

RecordBase::RecordBase(std::shared_ptr<LayerCore> core, QgsFeature feature)
    : core_(std::move(core)), feature_(std::move(feature)) {}

std::int32_t RecordBase::oid() const {
    const QgsFeatureId fid = feature_.id();
    if (fid < std::numeric_limits<std::int32_t>::min() ||
        fid > std::numeric_limits<std::int32_t>::max()) {
        throw HostError(
            err::kOverflow, "Quorvane.Host",
            "Overflow: object id " + std::to_string(fid) + " (" + core_->context() + ")");
    }
    return static_cast<std::int32_t>(fid);
}

Variant RecordBase::Value(std::int32_t index) const {
    const FieldSlot& slot = core_->schema().slot(index);
    switch (slot.kind) {
        case FieldSlot::Kind::ObjectId:
            if (FID_IS_NULL(feature_.id())) return Variant::null();
            return Variant(oid());
        case FieldSlot::Kind::Shape:
            return Variant();
        case FieldSlot::Kind::Attribute:
            break;
    }
    return hostValue(feature_.attribute(slot.attribute), slot.type);
}

void RecordBase::SetValue(std::int32_t index, const Variant&) {
    core_->schema().slot(index);  // a position outside the fields fails as it does everywhere
    readOnly();
}

Ref<IGeometry> Feature::Shape() const {
    if (!feature().hasGeometry()) return nullptr;
    const QgsAbstractGeometry* geometry = feature().geometry().constGet();
    if (!geometry || geometry->isEmpty()) return nullptr;
    if (const auto* p = qgsgeometry_cast<const QgsPoint*>(geometry)) {
        return std::make_shared<Point>(p->x(), p->y(), p->is3D() ? p->z() : Point::noZ());
    }
    switch (QgsWkbTypes::geometryType(geometry->wkbType())) {
        case QgsWkbTypes::PointGeometry:
            return std::make_shared<OtherGeometry>(kGeometryMultipoint);
        case QgsWkbTypes::LineGeometry:
            return std::make_shared<OtherGeometry>(kGeometryPolyline);
        case QgsWkbTypes::PolygonGeometry:
            return std::make_shared<OtherGeometry>(kGeometryPolygon);
        default:
            return std::make_shared<OtherGeometry>(kGeometryNull);
    }
}

void Feature::SetShape(const Ref<IGeometry>&) { readOnly(); }

}  // namespace host::qgis
