#pragma once
#include "host/rows.h"
#include "host/table.h"
#include "linegen/input_object.h"
#include "linegen/record_to_line.h"

namespace linegen {

// Writes one line per row of the cursor into the new feature class, by the table rules. One
// output buffer and one buffered insert cursor serve the run; the insert cursor is released on
// every path, so the rows written before a failure reach the file, and flushed at the end of a
// run, so that a failed write is reported rather than lost. Raises its failures.
void ProcessTheTableRecords(const host::Ref<host::IFeatureClass>& pOutFC, const InputObject& vInput,
                            const host::Ref<host::ICursor>& pRowCursor,
                            const CoordinateChoices& choices, const FieldNameMap& colFieldMap);

// The same for the features of a point layer, by the point rules.
void ProcessTheFCRecords(const host::Ref<host::IFeatureClass>& pOutFC, const InputObject& vInput,
                         const host::Ref<host::IFeatureCursor>& pFeatureCursor,
                         const CoordinateChoices& choices, const FieldNameMap& colFieldMap);

}  // namespace linegen
