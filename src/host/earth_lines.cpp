/*
 * Translates line types to their text names and back by scanning one shared table.
 */
#include "host/earth_lines.h"

#include <array>
#include <utility>

namespace host {
namespace {

constexpr std::array<std::pair<const char*, LineType>, 4> kNames = {{
    {"straight", LineType::Straight},
    {"geodesic", LineType::Geodesic},
    {"great-circle", LineType::GreatCircle},
    {"rhumb", LineType::Rhumb},
}};

}  // namespace

std::optional<LineType> lineTypeNamed(const std::string& name) {
    for (const auto& [text, type] : kNames) {
        // The match is exact, case included: "rhumb" is found, "Rhumb" is not.
        if (name == text) return type;
    }
    return std::nullopt;
}

const char* lineTypeName(LineType type) {
    for (const auto& [text, t] : kNames) {
        if (t == type) return text;
    }
    // Reached only by a value with no row in the table.
    return "straight";
}

std::string lineTypeChoices() { return "straight, geodesic, great-circle or rhumb"; }

}  // namespace host
