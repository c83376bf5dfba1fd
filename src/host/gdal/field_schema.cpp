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

// A class's own field list: the tool reads and clones it but never edits it.
class FixedFields final : public IFields {
public:
    explicit FixedFields(std::vector<Ref<IField>> fields) : fields_(std::move(fields)) {}

    std::int32_t FieldCount() const override { return static_cast<std::int32_t>(fields_.size()); }
    Ref<IField> Field(std::int32_t index) const override {
        if (index < 0 || index >= FieldCount()) {
            throw HostError(err::kSubscriptOutOfRange, "Quorvane.Host",
                            "Subscript out of range: field " + std::to_string(index) + " of " +
                                std::to_string(FieldCount()));
        }
        return fields_[static_cast<std::size_t>(index)];
    }
    std::int32_t FindField(const std::string& name) const override {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (equalsIgnoringCase(fields_[i]->Name(), name)) return static_cast<std::int32_t>(i);
        }
        return -1;
    }

private:
    std::vector<Ref<IField>> fields_;
};

// A 64-bit integer of no declared width gets room for its every digit and the sign.
constexpr int kWideIntegerDigits = 20;
// "HH:MM:SS.sss", a time of day as text.
constexpr int kTimeLength = 12;

Ref<IField> hostField(const OGRFieldDefn& ogr, const std::string& name) {
    const FieldType type = hostFieldType(ogr);
    auto field = std::make_shared<host::Field>(name, type);
    if (ogr.GetType() == OFTInteger64) {
        // A double with no decimals: the stores write it as a whole number of that many digits.
        field->SetPrecision(ogr.GetWidth() > 0 ? ogr.GetWidth() : kWideIntegerDigits);
        field->SetScale(0);
    } else if (ogr.GetType() == OFTTime) {
        field->SetLength(kTimeLength);
    } else if (type == kFieldString) {
        field->SetLength(ogr.GetWidth());
    } else if (type <= kFieldDouble) {
        field->SetPrecision(ogr.GetWidth());
        field->SetScale(ogr.GetPrecision());
    }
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
        default:
            return kFieldString;
    }
}

Schema::Schema(OGRLayer& layer, ClassKind kind, const Ref<ISpatialReference>& spatialReference,
               const std::string& encoding)
    : kind_(kind), definition_(nullptr) {
    {
        // Some drivers read the data to learn its fields; what they say of it is told.
        GdalMessages messages;
        definition_ = layer.GetLayerDefn();
        for (const GdalMessage& m : messages.messages()) {
            notice("reading the fields of " + std::string(layer.GetName()) + ": " + m.text);
        }
    }
    GdalMessages quiet;  // names and types only from here
    std::vector<Ref<IField>> fields;
    const char* fidColumn = layer.GetFIDColumn();
    std::string idName = (fidColumn && *fidColumn)         ? fidColumn
                         : kind == ClassKind::FeatureClass ? "FID"
                                                           : "OID";
    auto id = std::make_shared<host::Field>(idName, kFieldOID);
    id->SetIsNullable(false);
    fields.push_back(id);
    slots_.push_back({FieldSlot::Kind::ObjectId});

    if (kind == ClassKind::FeatureClass) {
        auto def = std::make_shared<GeometryDef>();
        def->SetGeometryType(hostGeometryType(layer.GetGeomType()));
        def->SetSpatialReference(spatialReference);
        auto shape = std::make_shared<host::Field>("Shape", kFieldGeometry);
        shape->SetGeometryDef(def);
        fields.push_back(shape);
        slots_.push_back({FieldSlot::Kind::Shape});
    }

    std::optional<TextRecoder> names;
    if (!encoding.empty()) names.emplace(encoding);
    for (int i = 0; i < definition_->GetFieldCount(); ++i) {
        const OGRFieldDefn& ogr = *definition_->GetFieldDefn(i);
        std::string name = ogr.GetNameRef();
        if (names) {
            if (const auto why = names->recode(name)) {
                raiseHost(err::kInvalidArgument, "The field name " + shownValue(Variant(name)) +
                                                     " of " + layer.GetName() + " is no " +
                                                     encoding + " text: " + *why);
            }
        }
        fields.push_back(hostField(ogr, name));
        slots_.push_back({FieldSlot::Kind::Attribute, i});
    }
    fields_ = std::make_shared<FixedFields>(std::move(fields));
}

const FieldSlot& Schema::slot(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= slots_.size()) {
        throw HostError(err::kHostInvalidArgument, "Quorvane.Host",
                        "No field at position " + std::to_string(index) + " (the record has " +
                            std::to_string(slots_.size()) + " fields)");
    }
    return slots_[static_cast<std::size_t>(index)];
}

}  // namespace host::gdal
