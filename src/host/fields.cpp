/*
 * Compares names by ASCII letters alone and, with that rule, picks the geometry field of a list.
 */
#include "host/fields.h"

namespace host {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Other bytes compare unchanged, so accented letters in UTF-8 must match exactly.
        auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string upperCase(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return s;
}

Ref<IField> geometryField(const IFields& fields, const std::string& shapeFieldName) {
    Ref<IField> first;
    for (std::int32_t i = 0; i < fields.FieldCount(); ++i) {
        Ref<IField> field = fields.Field(i);
        if (field->Type() != kFieldGeometry) continue;
        if (equalsIgnoringCase(field->Name(), shapeFieldName)) return field;
        // Kept as the fallback while the scan goes on, since a later geometry field may still
        // carry the wanted name.
        if (!first) first = field;
    }
    return first;
}

}  // namespace host
