/*
 * Turns a QGIS coordinate system into the host's own form, falling back to the unknown one when it
 * is invalid or gives no WKT.
 */
#include "host/qgis/spatial_reference.h"

#include <qgscoordinatereferencesystem.h>

#include "host/qgis/text.h"

namespace host::qgis {

Ref<ISpatialReference> hostSpatialReference(const QgsCoordinateReferenceSystem& crs) {
    if (!crs.isValid()) return std::make_shared<UnknownCoordinateSystem>();
    const QString wkt = crs.toWkt(QgsCoordinateReferenceSystem::WKT_PREFERRED_GDAL);
    // A valid system can still export no WKT.
    if (wkt.isEmpty()) return std::make_shared<UnknownCoordinateSystem>();
    return std::make_shared<SpatialReference>(utf8(crs.description()), utf8(wkt));
}

}  // namespace host::qgis
