/*
 * Tells whether a name meets an identifier or a computed output field. Both tests upper-case the
 * name and compare it with one shared list, so an entry of that list matches only if it is written
 * in upper case.
 */
#include "linegen/field_names.h"

#include <algorithm>
#include <array>

#include "host/fields.h"

namespace linegen {
namespace {

constexpr std::array<const char*, 8> kResultNames = {"DIST_2D", "DIST_3D", "FROM_X", "FROM_Y",
                                                     "FROM_Z",  "TO_X",    "TO_Y",   "TO_Z"};

bool isResultUpper(const std::string& upper) {
    return std::any_of(kResultNames.begin(), kResultNames.end(),
                       [&](const char* r) { return upper == r; });
}

}  // namespace

bool isReservedFieldName(const std::string& name) {
    const std::string upper = host::upperCase(name);
    return upper == "OID" || upper == "FID" || isResultUpper(upper);
}

bool isResultFieldName(const std::string& name) { return isResultUpper(host::upperCase(name)); }

}  // namespace linegen
