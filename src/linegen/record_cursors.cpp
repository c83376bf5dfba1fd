/*
 * Opens the cursor that supplies a run with records, from a standalone table or a feature layer.
 * Both functions first narrow the input to the kind they need, which fails for the other kind, and
 * then search either its selection set or the whole source without a filter.
 */
#include "linegen/record_cursors.h"

#include "errors/procedure.h"
#include "host/selection.h"

namespace linegen {

using host::Ref;

Ref<host::ICursor> GetTheCursor(const InputObject& vInput, bool selectedOnly) {
    Ref<host::ICursor> result;
    errors::Procedure here("GetTheCursor ", __FILE__, errors::Raise);
    here.run([&] {
        STEP Ref<host::IStandaloneTable> pStTable = asStandaloneTable(vInput);
        if (selectedOnly) {
            // The selection is reached through another interface of the same input object.
            STEP Ref<host::ITableSelection> pTableSel = pStTable.As<host::ITableSelection>();
            STEP Ref<host::ISelectionSet> pSelSet = pTableSel->SelectionSet();
            STEP result = pSelSet->Search(nullptr, true);
        } else {
            // All rows are read from the table beneath the standalone table, not through the
            // latter.
            STEP result = pStTable->Table()->Search(nullptr, true);
        }
    });
    return result;
}

Ref<host::IFeatureCursor> GetTheFCursor(const InputObject& vInput, bool selectedOnly) {
    Ref<host::IFeatureCursor> result;
    errors::Procedure here("GetTheFCursor ", __FILE__, errors::Raise);
    here.run([&] {
        STEP Ref<host::IFeatureLayer> pFLayer = asFeatureLayer(vInput);
        if (selectedOnly) {
            STEP Ref<host::IFeatureSelection> pFSel = pFLayer.As<host::IFeatureSelection>();
            STEP Ref<host::ISelectionSet> pSelSet = pFSel->SelectionSet();
            // A selection set's search yields a general cursor, so it is converted here; the
            // layer's own search needs no such step.
            STEP result = pSelSet->Search(nullptr, true).As<host::IFeatureCursor>();
        } else {
            STEP result = pFLayer->Search(nullptr, true);
        }
    });
    return result;
}

}  // namespace linegen
