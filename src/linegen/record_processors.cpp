#include "linegen/record_processors.h"

#include <optional>

#include "errors/procedure.h"
#include "host/call_batch.h"

namespace linegen {

using host::Ref;

void ProcessTheTableRecords(const Ref<host::IFeatureClass>& pOutFC, const InputObject& /*vInput*/,
                            const Ref<host::ICursor>& pRowCursor, const CoordinateChoices& choices,
                            const FieldNameMap& colFieldMap) {
    errors::Procedure here("ProcessTheTableRecords ", __FILE__, errors::Raise);
    here.run([&] {
        STEP Ref<host::IFeatureCursor> pInsertCursor = pOutFC->Insert(true);
        STEP Ref<host::IFeatureBuffer> pFBuffer = pOutFC->CreateFeatureBuffer();
        // The host may share its set-up among the many calls of the loop.
        const host::CallBatch batch;
        STEP Ref<host::IRow> pRow = pRowCursor->NextRow();
        // The rows' field collection is the same for every row of the run.
        std::optional<RecordToLine> recordToLine;
        while (pRow) {
            STEP if (!recordToLine) recordToLine.emplace(InputKind::Table, pRow->Fields(),
                                                         pFBuffer->Fields(), choices, colFieldMap);
            STEP recordToLine->write(pRow, pFBuffer, pInsertCursor);
            STEP pRow = pRowCursor->NextRow();
        }
        // Releasing the cursor writes what it still buffers but can tell no one when that fails.
        STEP pInsertCursor->Flush();
    });
}

void ProcessTheFCRecords(const Ref<host::IFeatureClass>& pOutFC, const InputObject& vInput,
                         const Ref<host::IFeatureCursor>& pFeatureCursor,
                         const CoordinateChoices& choices, const FieldNameMap& colFieldMap) {
    errors::Procedure here("ProcessTheFCRecords ", __FILE__, errors::Raise);
    here.run([&] {
        STEP Ref<host::IFeatureClass> pInputFC = asFeatureLayer(vInput)->FeatureClass();
        STEP Ref<host::IFeatureCursor> pInsertCursor = pOutFC->Insert(true);
        STEP Ref<host::IFeatureBuffer> pFBuffer = pOutFC->CreateFeatureBuffer();
        STEP const RecordToLine recordToLine(InputKind::Points, pInputFC->Fields(),
                                             pOutFC->Fields(), choices, colFieldMap);
        const host::CallBatch batch;
        STEP Ref<host::IFeature> pFeature = pFeatureCursor->NextFeature();
        while (pFeature) {
            STEP recordToLine.write(pFeature, pFBuffer, pInsertCursor);
            STEP pFeature = pFeatureCursor->NextFeature();
        }
        // Releasing the cursor writes what it still buffers but can tell no one when that fails.
        STEP pInsertCursor->Flush();
    });
}

}  // namespace linegen
