/*
 * Lays out the dialog in the constructor, fills it on load and drops its host references on
 * unload. Form_Load takes the application, document and focus map from the host, disables the
 * controls, then opens the input list and Cancel again, so the user has to begin with an input.
 * LoadTheInputLayersTable offers the usable tables and after them the usable point layers, and
 * stores the object behind each entry in inputEntries_. cmbLayers_Click later finds the picked
 * object there by list index and enables the record, output and field controls.
 */
#include "dialog/frm_quorvane.h"

#include "errors/procedure.h"
#include "forms/runtime.h"
#include "validity/module1.h"

using host::Ref;

namespace {

// Positions are relative to frmFields, the container of the labels and lists. The order of the
// rows in kRoles is a contract: the field lists, the Process rule and the run all address a role
// by its index, with 2 and 5 as the Z roles.
struct Placement {
    const char* caption;
    std::int32_t left, top;
};
// Captions and places of the six field lists and their labels: From row above To row, X, Y and
// Z columns left to right.
constexpr Placement kRoles[6] = {{"From X", 360, 360}, {"From Y", 2160, 360}, {"From Z", 3960, 360},
                                 {"To X", 360, 1200},  {"To Y", 2160, 1200},  {"To Z", 3960, 1200}};

}  // namespace

frmQuorvane::frmQuorvane() : forms::Form("frmQuorvane") {
    SetCaption("Quorvane");
    SetControlBox(false);
    SetClientSize(6090, 5700);

    lblInputs.SetCaption("Input Table or Point Layer");
    lblInputs.Move(120, 120, 1935, 255);
    cmbLayers.Move(120, 360, 5775, 315);
    lblOutput.SetCaption("Output Line Shapefile");
    lblOutput.Move(120, 840, 1935, 255);
    txtLine.Move(120, 1080, 5775, 285);
    txtLine.SetEnabled(false);
    // Only the file chooser sets the output path: typing must not leave stray characters in it.
    txtLine.SetLocked(true);
    cdlgLine.SetDialogTitle("Output Line Shapefile");
    cdlgLine.SetFilter("Shape (*.shp)|*.shp");
    cdlgPoint.SetDialogTitle("Point Shapefile");
    cdlgPoint.SetFilter("Shape (*.shp)|*.shp");

    frmRecs.SetCaption("Selection");
    frmRecs.Move(120, 1560, 5775, 1095);
    frmRecs.SetEnabled(false);
    optSelected.SetCaption("Selected Records ");
    optSelected.Move(120, 360, 5415, 255);
    optAllRecs.SetCaption("All Records");
    optAllRecs.Move(120, 720, 1695, 255);

    frmFields.SetCaption("Fields");
    frmFields.Move(120, 2880, 5775, 2055);
    frmFields.SetEnabled(false);
    // Each list sits 240 below the top of its label: "To Z" has its label at 1200 and its list at
    // 1440, which ends at 1755, inside the frame's height of 2055.
    for (std::int16_t i = 0; i < 6; ++i) {
        const Placement& p = kRoles[i];
        lblFromTo(i).SetCaption(p.caption);
        lblFromTo(i).Move(p.left, p.top, 855, 255);
        lblFromTo(i).SetEnabled(false);
        cmbField(i).Move(p.left, p.top + 240, 1455, 315);
        cmbField(i).SetEnabled(false);
    }

    cmdProcess.SetCaption("Process");
    cmdProcess.Move(1680, 5160, 855, 375);
    cmdProcess.SetEnabled(false);
    cmdCancel.SetCaption("Cancel");
    cmdCancel.Move(3240, 5160, 855, 375);

    // The lambdas capture this; the controls that hold them are members of the same form, so they
    // go away with it.
    cmbLayers.onClick = [this] { cmbLayers_Click(); };
    optAllRecs.onClick = [this] { optAllRecs_Click(); };
    optSelected.onClick = [this] { optSelected_Click(); };
    cmbField.setOnClick([this](std::int16_t index) { cmbField_Click(index); });
    txtLine.onClick = [this] { txtLine_Click(); };
    txtLine.onKeyPress = [this](std::int16_t& key) { txtLine_KeyPress(key); };
    cmdProcess.onClick = [this] { cmdProcess_Click(); };
    cmdCancel.onClick = [this] { cmdCancel_Click(); };
}

void frmQuorvane::Form_Load() {
    errors::Procedure here("form_load ", __FILE__, errors::Raise);
    here.run([&] {
        STEP pApp = host::AppRef();
        STEP pMxDoc = pApp->Document().As<host::IMxDocument>();
        STEP pMap = pMxDoc->FocusMap();
        colFieldMap.clear();
        // The file choosers, cdlgLine and cdlgPoint, are skipped by the prefix of their names, so
        // a new chooser needs that prefix to be left alone here.
        for (forms::Control* control : Controls()) {
            STEP if (control->Name().compare(0, 4, "cdlg") != 0) control->SetEnabled(false);
        }
        STEP cmbLayers.SetEnabled(true);
        lblInputs.SetEnabled(true);
        cmdCancel.SetEnabled(true);
        cmdProcess.SetEnabled(false);
        STEP LoadTheInputLayersTable();
    });
}

void frmQuorvane::LoadTheInputLayersTable() {
    errors::Procedure here("LoadTheInputLayersTable ", __FILE__, errors::Raise);
    here.run([&] {
        inputEntries_.clear();
        STEP Ref<host::IStandaloneTableCollection> pStTabColl =
            pMap.As<host::IStandaloneTableCollection>();
        STEP const std::int32_t tableCount = pStTabColl->StandaloneTableCount();
        for (std::int32_t i = 0; i < tableCount; ++i) {
            STEP Ref<host::IStandaloneTable> pStTable = pStTabColl->StandaloneTable(i);
            STEP if (Module1::ItsAValidTable(pStTable)) {
                // AddItem and push_back must stay paired and in this order of inputs, because a
                // pick is resolved by its position in the list. The text after the colon matters
                // too: cmbLayers_Click takes the table path when it reads "Table".
                STEP cmbLayers.AddItem(pStTable->Name() + " : Table");
                inputEntries_.push_back(pStTable);
            }
        }

        auto pUID = std::make_shared<host::UID>();
        pUID->SetValue(host::kGeoFeatureLayerUID);
        STEP Ref<host::IEnumLayer> pEnumLayer = pMap->Layers(pUID, true);
        STEP pEnumLayer->Reset();
        STEP Ref<host::ILayer> pLayer = pEnumLayer->Next();
        // Next() hands back a null reference after the last layer, which ends the loop.
        while (pLayer) {
            STEP Ref<host::IFeatureLayer> pFLayer = pLayer.As<host::IFeatureLayer>();
            STEP Ref<host::IFeatureClass> pFClass = pFLayer->FeatureClass();
            // The shape type is tested first, so ItsAValidPointFC is asked about point classes
            // only.
            STEP if (pFClass->ShapeType() == host::kGeometryPoint &&
                     Module1::ItsAValidPointFC(pFClass)) {
                STEP cmbLayers.AddItem(pLayer->Name() + " : Shapefile");
                inputEntries_.push_back(pFLayer);
            }
            STEP pLayer = pEnumLayer->Next();
        }
    });
}

void frmQuorvane::Form_QueryUnload(std::int16_t& Cancel, int UnloadMode) {
    errors::Procedure here("Form_QueryUnload ", __FILE__, errors::Report);
    // Closing from the control menu is refused, which leaves the dialog's own buttons as the way
    // out; for other reasons Cancel keeps the value it came with.
    here.run([&] { STEP if (UnloadMode == forms::kUnloadFromControlMenu) Cancel = -1; });
}

void frmQuorvane::Form_Unload() {
    errors::Procedure here("form_unload ", __FILE__, errors::Raise);
    here.run([&] {
        STEP pApp = nullptr;
        pMxDoc = nullptr;
        pMap = nullptr;
    });
}

void frmQuorvane::cmdCancel_Click() {
    errors::Procedure here("cmdCancel_Click ", __FILE__, errors::Report);
    here.run([&] {
        STEP const int answer =
            forms::runtime().MsgBox("Exit now?", forms::kQuestionIcon | forms::kYesNo, "Quit?");
        // An answer other than Yes leaves the dialog open with its choices untouched.
        STEP if (answer == forms::kAnswerYes) Unload();
    });
}
