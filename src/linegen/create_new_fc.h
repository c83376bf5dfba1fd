#pragma once
#include <string>

#include "host/tables.h"
#include "linegen/input_object.h"
#include "linegen/record_to_line.h"

namespace linegen {

// Creates the output line shapefile at `outputPath` (a full path, "/" separated) with the copied
// input fields (names cut to ten characters, each unique) and the result fields, and records each
// copied field's output name in `colFieldMap`, which then holds exactly this creation's entries.
// Asks first when the input already has fields named like result fields; returns nothing when the
// user declines. Raises its failures.
host::Ref<host::IFeatureClass> CreateNewFC(const InputObject& vInput, const std::string& sInputKind,
                                           const std::string& outputPath, bool zInUse,
                                           FieldNameMap& colFieldMap);

}  // namespace linegen
