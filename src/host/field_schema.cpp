/*
 * Builds the fields that open a class's field list and looks fields up in a finished list.
 * FieldSchema pairs each field with a slot by position, so the order produced by leadingFields
 * must match the order in which its addLeading pushes slots.
 */
#include "host/field_schema.h"

#include "host/field_objects.h"
#include "host/host_error.h"

namespace host {

Ref<IField> FixedFields::Field(std::int32_t index) const {
    return fields_[checkedIndex(index, fields_.size(), "field")];
}

std::int32_t FixedFields::FindField(const std::string& name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // The first match wins, so a later name differing only in case is not reachable by name.
        if (equalsIgnoringCase(fields_[i]->Name(), name)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::vector<Ref<IField>> leadingFields(ClassKind kind, const std::string& idName,
                                       GeometryKind shapeType,
                                       const Ref<ISpatialReference>& spatialReference) {
    std::vector<Ref<IField>> fields;
    auto id = std::make_shared<host::Field>(idName, kFieldOID);
    id->SetIsNullable(false);
    fields.push_back(id);
    // With the shape at position 1, a feature class's attributes start at 2; a table's start at 1.
    if (kind == ClassKind::FeatureClass) {
        auto def = std::make_shared<GeometryDef>();
        def->SetGeometryType(shapeType);
        def->SetSpatialReference(spatialReference);
        auto shape = std::make_shared<host::Field>("Shape", kFieldGeometry);
        shape->SetGeometryDef(def);
        fields.push_back(shape);
    }
    return fields;
}

const char* defaultIdName(ClassKind kind) {
    return kind == ClassKind::FeatureClass ? "FID" : "OID";
}

void raiseNoFieldAt(std::int32_t index, std::size_t count) {
    throw HostError(err::kHostInvalidArgument, "Quorvane.Host",
                    "No field at position " + std::to_string(index) + " (the record has " +
                        std::to_string(count) + " fields)");
}

}  // namespace host
