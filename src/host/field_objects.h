#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/fields.h"
#include "host/geometry.h"
#include "host/ref.h"

namespace host {

// The field objects that "new GeometryDef", "new Field" and "new Fields" make, for the tool and
// for every host alike: plain data behind the field interfaces.
class GeometryDef final : public IGeometryDefEdit {
public:
    GeometryKind GeometryType() const override { return type_; }
    Ref<ISpatialReference> SpatialReference() const override { return sr_; }
    void SetGeometryType(GeometryKind t) override { type_ = t; }
    void SetSpatialReference(const Ref<ISpatialReference>& sr) override { sr_ = sr; }
    bool HasZ() const override { return hasZ_; }
    void SetHasZ(bool z) override { hasZ_ = z; }

private:
    GeometryKind type_ = kGeometryNull;
    Ref<ISpatialReference> sr_;
    bool hasZ_ = false;
};

// A field definition as plain data: what "new Field" makes and what every field collection holds.
class Field final : public IFieldEdit, public IClone {
public:
    Field() = default;
    Field(std::string name, FieldType type, std::int32_t length = 0, std::int32_t precision = 0,
          std::int32_t scale = 0);

    std::string Name() const override { return name_; }
    std::string AliasName() const override { return alias_.empty() ? name_ : alias_; }
    FieldType Type() const override { return type_; }
    std::int32_t Length() const override { return length_; }
    std::int32_t Precision() const override { return precision_; }
    std::int32_t Scale() const override { return scale_; }
    bool IsNullable() const override { return nullable_; }
    Ref<IGeometryDef> GeometryDef() const override { return geometryDef_; }

    void SetName(const std::string& n) override { name_ = n; }
    void SetAliasName(const std::string& a) override { alias_ = a; }
    void SetType(FieldType t) override { type_ = t; }
    void SetLength(std::int32_t v) override { length_ = v; }
    void SetPrecision(std::int32_t v) override { precision_ = v; }
    void SetScale(std::int32_t v) override { scale_ = v; }
    void SetIsNullable(bool v) override { nullable_ = v; }
    void SetGeometryDef(const Ref<IGeometryDef>& g) override { geometryDef_ = g; }

    // IClone.Clone: a copy of the whole definition.
    Ref<Field> Clone() const;

private:
    std::string name_, alias_;
    FieldType type_ = kFieldString;
    std::int32_t length_ = 0, precision_ = 0, scale_ = 0;
    bool nullable_ = true;
    Ref<IGeometryDef> geometryDef_;
};

// The clone of any field definition (IClone.Clone), 13 when the field cannot be cloned.
Ref<IField> Clone(const Ref<IField>& field);

// A field collection as plain data: what "new Fields" makes.
class Fields final : public IFieldsEdit {
public:
    std::int32_t FieldCount() const override;
    Ref<IField> Field(std::int32_t index) const override;
    std::int32_t FindField(const std::string& name) const override;
    void AddField(const Ref<IField>& field) override;
    void DeleteField(const Ref<IField>& field) override;

private:
    std::vector<Ref<IField>> fields_;
};

}  // namespace host
