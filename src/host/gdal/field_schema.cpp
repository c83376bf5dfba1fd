/*
 * Turns an OGR layer's definition into the field list the tool sees. The Schema constructor adds
 * the identifier and shape fields first, then one host field per OGR attribute, each built by
 * hostField with the type hostFieldType picks. Attribute names are recoded on the way when an
 * encoding is given.
 */
#include "host/gdal/field_schema.h"

#include <optional>

#include "host/field_objects.h"
#include "host/gdal/field_values.h"
#include "host/gdal/gdal_error.h"
#include "host/gdal/ogr_geometry.h"
#include "host/gdal/text_recoding.h"
#include "host/notices.h"

namespace host::gdal {
namespace {

// The name comes separately because it may have been recoded. The order of the tests matters:
// 64-bit integers and times of day are mapped to double and text, so they must be caught before
// the general branches for those types.
Ref<IField> hostField(const OGRFieldDefn& ogr, const std::string& name) {
    const FieldType type = hostFieldType(ogr);
    auto field = std::make_shared<host::Field>(name, type);
    if (ogr.GetType() == OFTInteger64) {
        // A double with no decimals: the stores write it as a whole number of that many digits.
        field->SetPrecision(ogr.GetWidth() > 0 ? ogr.GetWidth() : kWideIntegerDigits);
        field->SetScale(0);
    } else if (ogr.GetType() == OFTTime) {
        field->SetLength(kTimeLength);
    } else if (ogr.GetType() == OFTDateTime) {
        field->SetLength(kDateTimeLength);
    } else if (type == kFieldString) {
        field->SetLength(ogr.GetWidth());
    } else if (type <= kFieldDouble) {
        // Relies on the numeric types having codes up to kFieldDouble (3), below text (4) and
        // dates (5).
        field->SetPrecision(ogr.GetWidth());
        field->SetScale(ogr.GetPrecision());
    }
    // A boolean is an integer with a subtype, so this length comes on top of the precision set
    // above.
    if (ogr.GetSubType() == OFSTBoolean) field->SetLength(kBooleanLength);
    const char* alias = ogr.GetAlternativeNameRef();
    if (alias && *alias) field->SetAliasName(alias);
    field->SetIsNullable(ogr.IsNullable() != 0);
    return field;
}

}  // namespace

FieldType hostFieldType(const OGRFieldDefn& field) {
    switch (field.GetType()) {
        case OFTInteger:
            return field.GetSubType() == OFSTInt16 ? kFieldSmallInteger : kFieldInteger;
        case OFTReal:
            return field.GetSubType() == OFSTFloat32 ? kFieldSingle : kFieldDouble;
        case OFTInteger64:
            // The tool knows no 64-bit type; as a double of no decimals it stays a number.
            return kFieldDouble;
        case OFTDate:
        case OFTDateTime:
            return kFieldDate;
        case OFTBinary:
            return kFieldBlob;
        // Takes in times of day and lists as well as strings.
        default:
            return kFieldString;
    }
}

Schema::Schema(OGRLayer& layer, ClassKind kind, const Ref<ISpatialReference>& spatialReference,
               const std::string& encoding)
    : FieldSchema(kind), definition_(nullptr) {
    {
        // Some drivers read the data to learn its fields; what they say of it is told.
        GdalMessages messages;
        definition_ = layer.GetLayerDefn();
        for (const GdalMessage& m : messages.messages()) {
            notice("reading the fields of " + std::string(layer.GetName()) + ": " + m.text);
        }
    }
    GdalMessages quiet;  // names and types only from here
    const char* fidColumn = layer.GetFIDColumn();
    // A driver without an identifier column gives an empty name, which the default replaces.
    addLeading(fidColumn && *fidColumn ? fidColumn : defaultIdName(kind),
               hostGeometryType(layer.GetGeomType()), spatialReference);

    std::optional<TextRecoder> names;
    if (!encoding.empty()) names.emplace(encoding);
    for (int i = 0; i < definition_->GetFieldCount(); ++i) {
        const OGRFieldDefn& ogr = *definition_->GetFieldDefn(i);
        std::string name = ogr.GetNameRef();
        if (names) {
            // Recodes the name in place; a result means failure and holds the reason.
            if (const auto why = names->recode(name)) {
                raiseHost(err::kInvalidArgument, "The field name " + shownValue(Variant(name)) +
                                                     " of " + layer.GetName() + " is no " +
                                                     encoding + " text: " + *why);
            }
        }
        // The slot keeps the OGR index, since the leading fields shift the tool's own positions.
        addAttribute(hostField(ogr, name), {SlotKind::Attribute, i});
    }
    fix();
}

}  // namespace host::gdal
