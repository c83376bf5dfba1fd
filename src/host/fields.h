#pragma once
#include <cstdint>
#include <string>

#include "host/geometry.h"
#include "host/ref.h"

namespace host {

// Field type codes; the tool takes 0 to 3 as numbers. A 64-bit integer column is a double of no
// decimals (precision: its digits) whose values are 64-bit integers.
enum FieldType : int {
    kFieldSmallInteger = 0,
    kFieldInteger = 1,
    kFieldSingle = 2,
    kFieldDouble = 3,
    kFieldString = 4,
    kFieldDate = 5,
    kFieldOID = 6,
    kFieldGeometry = 7,
    kFieldBlob = 8,
};

class IGeometryDef {
public:
    virtual ~IGeometryDef() = default;
    virtual GeometryKind GeometryType() const = 0;
    virtual Ref<ISpatialReference> SpatialReference() const = 0;
    // Whether the shapes hold Z (a line shapefile's PolyLineZ).
    virtual bool HasZ() const = 0;
};

class IGeometryDefEdit : public virtual IGeometryDef {
public:
    virtual void SetGeometryType(GeometryKind) = 0;
    virtual void SetSpatialReference(const Ref<ISpatialReference>&) = 0;
    virtual void SetHasZ(bool) = 0;
};

class IClone {
public:
    virtual ~IClone() = default;
};

// A field definition. For numbers, Precision is the total width and Scale the decimals, as the
// shapefile store reads them; Length is the width of a text field.
class IField {
public:
    virtual ~IField() = default;
    virtual std::string Name() const = 0;
    virtual std::string AliasName() const = 0;
    virtual FieldType Type() const = 0;
    virtual std::int32_t Length() const = 0;
    virtual std::int32_t Precision() const = 0;
    virtual std::int32_t Scale() const = 0;
    virtual bool IsNullable() const = 0;
    virtual Ref<IGeometryDef> GeometryDef() const = 0;
};

class IFieldEdit : public virtual IField {
public:
    virtual void SetName(const std::string&) = 0;
    virtual void SetAliasName(const std::string&) = 0;
    virtual void SetType(FieldType) = 0;
    virtual void SetLength(std::int32_t) = 0;
    virtual void SetPrecision(std::int32_t) = 0;
    virtual void SetScale(std::int32_t) = 0;
    virtual void SetIsNullable(bool) = 0;
    virtual void SetGeometryDef(const Ref<IGeometryDef>&) = 0;
};

class IFields {
public:
    virtual ~IFields() = default;
    virtual std::int32_t FieldCount() const = 0;
    // 9 when the index is out of range.
    virtual Ref<IField> Field(std::int32_t index) const = 0;
    // The position of the field whose name equals `name` ignoring ASCII letter case; -1 if none.
    virtual std::int32_t FindField(const std::string& name) const = 0;
};

class IFieldsEdit : public virtual IFields {
public:
    virtual void AddField(const Ref<IField>& field) = 0;
    // Removes the given field definition (compared by identity); 5 when it is not in the list.
    virtual void DeleteField(const Ref<IField>& field) = 0;
};

// ASCII case-insensitive equality, the rule of every field lookup by name.
bool equalsIgnoringCase(const std::string& a, const std::string& b);
std::string upperCase(std::string s);  // ASCII letters only

// The geometry field a store creates a class by: the one named as the shape field, else the
// first of geometry type; nothing when the list has none.
Ref<IField> geometryField(const IFields& fields, const std::string& shapeFieldName);

}  // namespace host
