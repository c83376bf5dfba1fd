/*
 * Reads attribute values and shapes out of a QgsFeature and refuses writes. Both are converted
 * anew on each call, so a record that refill() gave another feature has nothing stale to clear.
 */
#include "host/qgis/records.h"

#include <qgsgeometry.h>
#include <qgspoint.h>

#include "host/host_error.h"
#include "host/qgis/field_values.h"

namespace host::qgis {
namespace {

[[noreturn]] void readOnly() {
    raiseHost(err::kHostFailure, "The records of a QGIS layer are read only");
}

}  // namespace

Variant RecordBase::attributeValue(const FieldSlot& slot, std::int32_t) const {
    return hostValue(feature_.attribute(slot.attribute), slot.type);
}

void RecordBase::SetValue(std::int32_t index, const Variant&) {
    core_->schema().slot(index);  // a position outside the fields fails as it does everywhere
    readOnly();
}

Ref<IGeometry> RecordBase::shape() const {
    // A feature without geometry and one with an empty geometry both give a null shape.
    if (!feature().hasGeometry()) return nullptr;
    const QgsAbstractGeometry* geometry = feature().geometry().constGet();
    if (!geometry || geometry->isEmpty()) return nullptr;
    // A single point is the one shape that keeps its coordinates; the switch below passes on only
    // the kind.
    if (const auto* p = qgsgeometry_cast<const QgsPoint*>(geometry)) {
        return std::make_shared<Point>(p->x(), p->y(), p->is3D() ? p->z() : Point::noZ());
    }
    switch (QgsWkbTypes::geometryType(geometry->wkbType())) {
        case QgsWkbTypes::PointGeometry:
            // Single points returned above, so a point geometry that gets here is a multipoint.
            return std::make_shared<OtherGeometry>(kGeometryMultipoint);
        case QgsWkbTypes::LineGeometry:
            return std::make_shared<OtherGeometry>(kGeometryPolyline);
        case QgsWkbTypes::PolygonGeometry:
            return std::make_shared<OtherGeometry>(kGeometryPolygon);
        default:
            return std::make_shared<OtherGeometry>(kGeometryNull);
    }
}

void RecordBase::setShape(const Ref<IGeometry>&) { readOnly(); }

}  // namespace host::qgis
