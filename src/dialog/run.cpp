/*
 * Carries out the run behind the Process button. It creates the output feature class, passes the
 * six chosen sources to the table or the feature processor, depending on the kind of input, and
 * then offers to add the result to the map. The dialog unloads at the end, also when CreateNewFC
 * hands back no class. AddFCAsLayer needs pMap, which Form_Unload clears, so the layer has to be
 * added before Unload.
 */
#include "dialog/frm_quorvane.h"
#include "errors/procedure.h"
#include "forms/runtime.h"
#include "host/feature_layer_factory.h"
#include "host/fields.h"
#include "host/table.h"
#include "linegen/create_new_fc.h"
#include "linegen/record_cursors.h"
#include "linegen/record_processors.h"

using host::Ref;

namespace {

// Puts the default pointer back when the run ends, on the failure path too.
struct PointerRestore {
    ~PointerRestore() {
        if (forms::runtime().MousePointer() != forms::kPointerDefault)
            forms::runtime().SetMousePointer(forms::kPointerDefault);
    }
};

}  // namespace

void frmQuorvane::cmdProcess_Click() {
    errors::Procedure here("cmdProcess_Click ", __FILE__, errors::Report);
    // Declared outside the lambda, so its destructor runs after here.run has finished, whichever
    // way that ends.
    PointerRestore pointerRestore;
    here.run([&] {
        STEP cmdProcess.SetEnabled(false);
        STEP forms::runtime().SetMousePointer(forms::kPointerHourglass);
        // Looking at the From Z list is enough, because the Process rule refuses a Z source at one
        // end only.
        const bool zInUse = cmbField(2).ListIndex() > 0;
        STEP Ref<host::IFeatureClass> pNewFC =
            linegen::CreateNewFC(vInput, sInputKind, txtLine.Text(), zInUse, colFieldMap);
        if (!pNewFC) {
            STEP forms::runtime().SetMousePointer(forms::kPointerDefault);
        } else {
            linegen::CoordinateChoices choices;
            // The processors get the texts of the entries, not their positions, in the order of
            // the roles: 0 to 2 are From X, Y, Z and 3 to 5 are To X, Y, Z.
            for (std::int16_t i = 0; i < 6; ++i) {
                STEP choices.text[static_cast<std::size_t>(i)] = cmbField(i).Text();
            }
            choices.zInUse = zInUse;
            if (host::upperCase(sInputKind) == "TABLE") {
                STEP Ref<host::ICursor> pCursor =
                    linegen::GetTheCursor(vInput, optSelected.Value());
                STEP linegen::ProcessTheTableRecords(pNewFC, vInput, pCursor, choices, colFieldMap);
            } else {
                STEP Ref<host::IFeatureCursor> pFCursor =
                    linegen::GetTheFCursor(vInput, optSelected.Value());
                STEP linegen::ProcessTheFCRecords(pNewFC, vInput, pFCursor, choices, colFieldMap);
            }
            // The pointer goes back to default before the question, so the user does not answer it
            // under an hourglass.
            STEP forms::runtime().SetMousePointer(forms::kPointerDefault);
            STEP forms::runtime().Beep();
            STEP const int answer =
                forms::runtime().MsgBox("Add new shapefile to the map as a layer?",
                                        forms::kQuestionIcon | forms::kYesNo, "Add Layer?");
            // Declining skips only the new layer; the output class has been filled by then, and
            // the dialog closes either way.
            if (answer == forms::kAnswerYes) {
                STEP AddFCAsLayer(pNewFC);
                STEP forms::runtime().Beep();
                STEP forms::runtime().MsgBox("Completed!", forms::kOkOnly, "Quorvane");
            }
        }
        // Every reference of the run is released here, before the dialog goes away.
        STEP pNewFC = nullptr;
        STEP Unload();
    });
}

void frmQuorvane::AddFCAsLayer(const Ref<host::IFeatureClass>& pFClass) {
    errors::Procedure here("AddFCAsLayer ", __FILE__, errors::Raise);
    here.run([&] {
        STEP Ref<host::IFeatureLayer> pFLayer = host::NewFeatureLayer();
        STEP pFLayer->SetFeatureClass(pFClass);
        STEP pFLayer->SetName(pFClass->AliasName());
        STEP pMap->AddLayer(pFLayer);
    });
}
