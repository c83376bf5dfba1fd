#include "linegen/record_processors.h"

#include <optional>

#include "errors/procedure.h"
#include "host/call_batch.h"
#include "host/run_options.h"
#include "host/skipped_records.h"

namespace linegen {

using host::Ref;

namespace {

// The cursor's next record. One the cursor could not read as the source holds it is told: as
// passed over when the run leaves bad records out (the cursor reads on after it), else as the
// record that ends the run.
template <class Next>
auto nextReadable(Next next) -> decltype(next()) {
    for (;;) {
        try {
            return next();
        } catch (const host::RecordRefused& e) {
            host::SkippedRecord refused;
            refused.objectId = e.objectId();
            refused.reason = e.description();
            if (!host::runOptions().skipBadRecords) {
                host::recordFailed(refused, true);
                throw;
            }
            host::recordSkipped(refused);
        }
    }
}

}  // namespace

void ProcessTheTableRecords(const Ref<host::IFeatureClass>& pOutFC, const InputObject& /*vInput*/,
                            const Ref<host::ICursor>& pRowCursor, const CoordinateChoices& choices,
                            const FieldNameMap& colFieldMap) {
    errors::Procedure here("ProcessTheTableRecords ", __FILE__, errors::Raise);
    here.run([&] {
        STEP Ref<host::IFeatureCursor> pInsertCursor = pOutFC->Insert(true);
        STEP Ref<host::IFeatureBuffer> pFBuffer = pOutFC->CreateFeatureBuffer();
        // The host may share its set-up among the many calls of the loop.
        const host::CallBatch batch;
        STEP Ref<host::IRow> pRow = nextReadable([&] { return pRowCursor->NextRow(); });
        // The rows' field collection is the same for every row of the run.
        std::optional<RecordToLine> recordToLine;
        while (pRow) {
            STEP if (!recordToLine) recordToLine.emplace(InputKind::Table, pRow->Fields(),
                                                         pFBuffer->Fields(), choices, colFieldMap);
            STEP recordToLine->write(pRow, pFBuffer, pInsertCursor);
            STEP pRow = nextReadable([&] { return pRowCursor->NextRow(); });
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
        STEP Ref<host::IFeature> pFeature =
            nextReadable([&] { return pFeatureCursor->NextFeature(); });
        while (pFeature) {
            STEP recordToLine.write(pFeature, pFBuffer, pInsertCursor);
            STEP pFeature = nextReadable([&] { return pFeatureCursor->NextFeature(); });
        }
        // Releasing the cursor writes what it still buffers but can tell no one when that fails.
        STEP pInsertCursor->Flush();
    });
}

}  // namespace linegen
