#pragma once
#include "host/rows.h"
#include "linegen/input_object.h"

namespace linegen {

// A recycling row cursor over a standalone table's rows: only the selected ones when
// `selectedOnly`, else all. Raises its failures.
host::Ref<host::ICursor> GetTheCursor(const InputObject& vInput, bool selectedOnly);

// The same over a feature layer's features; "all" goes through the layer, so its definition
// query applies.
host::Ref<host::IFeatureCursor> GetTheFCursor(const InputObject& vInput, bool selectedOnly);

}  // namespace linegen
