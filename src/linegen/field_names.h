#pragma once
#include <string>

namespace linegen {

// The ten names never offered as coordinates and never given to a renamed output field: the
// identifiers "OID" and "FID" and the computed output fields; compared upper-cased.
bool isReservedFieldName(const std::string& name);

// The eight computed output fields ("Dist_2D" ... "To_Z"), in any letter case.
bool isResultFieldName(const std::string& name);

}  // namespace linegen
