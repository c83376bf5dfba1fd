/*
 * Implements copying of a field definition and the editable field list. The list stores
 * references, not copies, so editing a field after adding it also changes what the list shows;
 * clone it first to keep the two apart.
 */
#include "host/field_objects.h"

#include <algorithm>
#include <utility>

namespace host {

Field::Field(std::string name, FieldType type, std::int32_t length, std::int32_t precision,
             std::int32_t scale)
    : name_(std::move(name)), type_(type), length_(length), precision_(precision), scale_(scale) {}

// The geometry definition is not copied deeply: both fields refer to the same one.
Ref<Field> Field::Clone() const { return std::make_shared<Field>(*this); }

Ref<IField> Clone(const Ref<IField>& field) {
    // Only a plain Field can be copied here; another implementation of IField ends in the error
    // below.
    if (auto plain = field.As<Field>()) return plain->Clone();
    raiseObjectNotSet("field");
}

std::int32_t Fields::FieldCount() const { return static_cast<std::int32_t>(fields_.size()); }

Ref<IField> Fields::Field(std::int32_t index) const {
    if (index < 0 || index >= FieldCount()) {
        throw HostError(err::kSubscriptOutOfRange, "Quorvane",
                        "Subscript out of range: field " + std::to_string(index) + " of " +
                            std::to_string(FieldCount()));
    }
    return fields_[static_cast<std::size_t>(index)];
}

std::int32_t Fields::FindField(const std::string& name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (equalsIgnoringCase(fields_[i]->Name(), name)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

void Fields::AddField(const Ref<IField>& field) {
    if (!field) raiseObjectNotSet("field");
    fields_.push_back(field);
}

void Fields::DeleteField(const Ref<IField>& field) {
    // Compares references, so a clone of a listed field is not found. Later fields move down one
    // position.
    auto it = std::find(fields_.begin(), fields_.end(), field);
    if (it == fields_.end()) {
        throw HostError(err::kInvalidArgument, "Quorvane",
                        "The field to delete is not in the field list");
    }
    fields_.erase(it);
}

}  // namespace host
