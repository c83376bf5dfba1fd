#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/fields.h"
#include "host/geometry.h"
#include "host/ref.h"

namespace host {

enum class ClassKind { Table, FeatureClass };

// What one position of the tool's field list stands for in a host's record.
enum class SlotKind { ObjectId, Shape, Attribute };

// A 64-bit integer of no declared width gets room for its every digit and the sign.
inline constexpr int kWideIntegerDigits = 20;
// "HH:MM:SS.sss", a time of day as text.
inline constexpr int kTimeLength = 12;
// A date field (5) of this length holds dates with a time of day, "YYYY-MM-DDTHH:MM:SS.sss";
// of length 0, dates. A store that has both kinds writes each as its own.
inline constexpr int kDateTimeLength = 23;
// An integer field (1) of this length holds booleans, 0 and 1; a store that has them writes it
// as one.
inline constexpr int kBooleanLength = 1;

// A class's own field list: the tool reads and clones it but never edits it.
class FixedFields final : public IFields {
public:
    explicit FixedFields(std::vector<Ref<IField>> fields) : fields_(std::move(fields)) {}

    std::int32_t FieldCount() const override { return static_cast<std::int32_t>(fields_.size()); }
    Ref<IField> Field(std::int32_t index) const override;
    std::int32_t FindField(const std::string& name) const override;

private:
    std::vector<Ref<IField>> fields_;
};

// The fields every class's list starts with: the identifier field `idName` (6, not nullable),
// then for a feature class "Shape" (7) of `shapeType` in `spatialReference`.
std::vector<Ref<IField>> leadingFields(ClassKind kind, const std::string& idName,
                                       GeometryKind shapeType,
                                       const Ref<ISpatialReference>& spatialReference);
// The identifier field's name where the source names none: "FID" for a feature class, "OID"
// for a table.
const char* defaultIdName(ClassKind kind);
[[noreturn]] void raiseNoFieldAt(std::int32_t index, std::size_t count);

// The field list the tool sees over a host's class, with what each position stands for in the
// host's records: the identifier field first, then "Shape" for a feature class, then the
// attributes. `Slot` is the host's, an aggregate whose first member is its SlotKind `kind`.
template <class Slot>
class FieldSchema {
public:
    ClassKind kind() const { return kind_; }
    const Ref<IFields>& fields() const { return fields_; }
    std::int32_t findField(const std::string& name) const { return fields_->FindField(name); }
    // The slot at a field position; host error (invalid argument) naming the position when the
    // list has none there.
    const Slot& slot(std::int32_t index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= slots_.size()) {
            raiseNoFieldAt(index, slots_.size());
        }
        return slots_[static_cast<std::size_t>(index)];
    }

protected:
    explicit FieldSchema(ClassKind kind) : kind_(kind) {}

    // The host's constructor builds the list in order: the leading fields first, then each
    // attribute, then fix().
    void addLeading(const std::string& idName, GeometryKind shapeType,
                    const Ref<ISpatialReference>& spatialReference) {
        building_ = leadingFields(kind_, idName, shapeType, spatialReference);
        slots_.push_back(Slot{SlotKind::ObjectId});
        if (kind_ == ClassKind::FeatureClass) slots_.push_back(Slot{SlotKind::Shape});
    }
    void addAttribute(Ref<IField> field, const Slot& slot) {
        building_.push_back(std::move(field));
        slots_.push_back(slot);
    }
    void fix() { fields_ = std::make_shared<FixedFields>(std::move(building_)); }

private:
    ClassKind kind_;
    Ref<IFields> fields_;
    std::vector<Slot> slots_;
    std::vector<Ref<IField>> building_;  // until fix()
};

}  // namespace host
