#include "host/qgis/field_schema.h"

#include <qgsfieldconstraints.h>
#include <qgsfields.h>
#include <qgsvectordataprovider.h>
#include <qgsvectorlayer.h>
#include <qgswkbtypes.h>

#include "host/field_objects.h"
#include "host/host_error.h"
#include "host/qgis/text.h"

namespace host::qgis {
namespace {

// The most characters a 32-bit integer takes, its sign included ("-2147483648").
constexpr int kIntegerDigits = 11;

bool isWideInteger(const QgsField& field) {
    return field.type() == QVariant::LongLong || field.type() == QVariant::ULongLong ||
           field.type() == QVariant::UInt;
}

// The width a QGIS field declares for a whole number, or 0 for none: QGIS gives integers of
// memory layers and booleans a length of 255, which says nothing of their values, and a width
// that wide would make the output's field one of reals.
int declaredDigits(const QgsField& field, int most) {
    return field.length() > 0 && field.length() <= most ? field.length() : 0;
}

Ref<IField> hostField(const QgsField& qgs) {
    const FieldType type = hostFieldType(qgs);
    auto field = std::make_shared<host::Field>(utf8(qgs.name()), type);
    if (isWideInteger(qgs)) {
        // A double with no decimals: the stores write it as a whole number of that many digits.
        const int digits = declaredDigits(qgs, kWideIntegerDigits);
        field->SetPrecision(digits > 0 ? digits : kWideIntegerDigits);
        field->SetScale(0);
    } else if (type == kFieldInteger) {
        // Of no width, the stores give it their own width for an integer.
        field->SetPrecision(declaredDigits(qgs, kIntegerDigits));
    } else if (qgs.type() == QVariant::Time) {
        field->SetLength(kTimeLength);
    } else if (qgs.type() == QVariant::DateTime) {
        field->SetLength(kDateTimeLength);
    } else if (type == kFieldString) {
        field->SetLength(qgs.length() > 0 ? qgs.length() : 0);
    } else if (type <= kFieldDouble) {
        field->SetPrecision(qgs.length() > 0 ? qgs.length() : 0);
        field->SetScale(qgs.precision() > 0 ? qgs.precision() : 0);
    }
    if (qgs.type() == QVariant::Bool) field->SetLength(kBooleanLength);
    if (!qgs.alias().isEmpty()) field->SetAliasName(utf8(qgs.alias()));
    field->SetIsNullable(
        !(qgs.constraints().constraints() & QgsFieldConstraints::ConstraintNotNull));
    return field;
}

// The attribute an OGR source keeps its ids in (a GeoPackage's "fid"), which QGIS shows as an
// attribute whose values are the feature ids; -1 when the layer has none.
int idAttribute(const QgsVectorLayer& layer) {
    const QgsVectorDataProvider* provider = layer.dataProvider();
    if (!provider || layer.providerType() != "ogr") return -1;
    const QgsAttributeList keys = provider->pkAttributeIndexes();
    if (keys.size() != 1) return -1;
    const QgsField field = layer.fields().at(keys.front());
    const bool integer = field.type() == QVariant::Int || isWideInteger(field);
    return integer ? keys.front() : -1;
}

}  // namespace

FieldType hostFieldType(const QgsField& field) {
    switch (field.type()) {
        case QVariant::Bool:
        case QVariant::Int:
            return kFieldInteger;
        case QVariant::UInt:
        case QVariant::LongLong:
        case QVariant::ULongLong:
        case QVariant::Double:
            // The tool knows no 64-bit type; as a double of no decimals it stays a number.
            return kFieldDouble;
        case QVariant::Date:
        case QVariant::DateTime:
            return kFieldDate;
        case QVariant::ByteArray:
            return kFieldBlob;
        default:
            return kFieldString;
    }
}

GeometryKind hostGeometryType(const QgsVectorLayer& layer) {
    const QgsWkbTypes::Type type = layer.wkbType();
    switch (QgsWkbTypes::geometryType(type)) {
        case QgsWkbTypes::PointGeometry:
            return QgsWkbTypes::isMultiType(type) ? kGeometryMultipoint : kGeometryPoint;
        case QgsWkbTypes::LineGeometry:
            return kGeometryPolyline;
        case QgsWkbTypes::PolygonGeometry:
            return kGeometryPolygon;
        default:
            return kGeometryNull;
    }
}

Schema::Schema(const QgsVectorLayer& layer, ClassKind kind, const Ref<ISpatialReference>& sr)
    : FieldSchema(kind) {
    const QgsFields& qgsFields = layer.fields();
    const int idIndex = idAttribute(layer);
    addLeading(idIndex >= 0 ? utf8(qgsFields.at(idIndex).name()) : defaultIdName(kind),
               hostGeometryType(layer), sr);
    for (int i = 0; i < qgsFields.count(); ++i) {
        if (i == idIndex) continue;
        addAttribute(hostField(qgsFields.at(i)), {SlotKind::Attribute, i, qgsFields.at(i).type()});
    }
    fix();
}

}  // namespace host::qgis
