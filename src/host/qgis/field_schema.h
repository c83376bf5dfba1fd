#pragma once
class QgsField;
class QgsVectorLayer;
#include <QVariant>
#include <cstdint>
#include <string>
#include <vector>

#include "host/field_schema.h"
#include "host/fields.h"
#include "host/geometry.h"
#include "host/ref.h"

namespace host::qgis {

// What one position of the tool's field list stands for in the QGIS layer.
struct FieldSlot {
    using Kind = SlotKind;
    Kind kind = Kind::Attribute;
    int attribute = -1;                       // the index in the layer's QgsFields; attributes only
    QVariant::Type type = QVariant::Invalid;  // the field's type; attributes only
};

// The host type code of a QGIS field, as the GDAL host gives the same OGR field: 32-bit integers
// and booleans 1, 64-bit integers a double (3) of no decimals, doubles 3, dates and date-times
// 5, bytes 8, everything else (a time of day among them) text 4. QGIS knows no 16-bit integer
// or single: those come as 1 and 3.
FieldType hostFieldType(const QgsField& field);

// The host geometry type of a layer's geometry.
GeometryKind hostGeometryType(const QgsVectorLayer& layer);

// The field list the tool sees over a QGIS layer, as the GDAL host builds it: the identifier
// field first ("FID" for a feature class, "OID" for a table, or the name of the column an OGR
// source keeps the ids in, which QGIS shows as an attribute), then "Shape" for a feature class,
// then the layer's attributes in QGIS's order.
class Schema final : public FieldSchema<FieldSlot> {
public:
    Schema(const QgsVectorLayer& layer, ClassKind kind, const Ref<ISpatialReference>& sr);
};

}  // namespace host::qgis
