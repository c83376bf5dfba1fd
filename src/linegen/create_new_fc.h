#pragma once
#include <string>

#include "host/table.h"
#include "linegen/input_object.h"
#include "linegen/record_to_line.h"

namespace linegen {

// Creates the output line shapefile at `outputPath` (a full path, "/" separated) with the copied
// input fields (names cut to ten characters, comma-free and unique ignoring case) and the result
// fields, and records each copied field's output name in `colFieldMap`, which then holds exactly
// this creation's entries. An input field it does not copy (the object id, the geometry, a
// reserved name, a result name whose computed field replaces it) is named in a host notice with
// the reason, and so is a copied field whose name had to change for more than its length.
// Asks first when the input already has fields named like result fields; returns nothing when the
// user declines. Raises its failures.
host::Ref<host::IFeatureClass> CreateNewFC(const InputObject& vInput, const std::string& sInputKind,
                                           const std::string& outputPath, bool zInUse,
                                           FieldNameMap& colFieldMap);

}  // namespace linegen
