#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "forms/controls.h"
#include "forms/file_dialog.h"
#include "forms/form.h"
#include "host/map.h"
#include "host/ref.h"
#include "host/selection.h"
#include "host/table.h"
#include "linegen/input_object.h"
#include "linegen/record_to_line.h"

// The tool's dialog: pick an input, the six coordinate sources, all or the selected records and
// the output shapefile, then "Process". Its procedures are spread over one source file per
// concern: load and input list, input selection and field lists, output path, the Process-button
// rule, and the run.
class frmQuorvane : public forms::Form {
public:
    frmQuorvane();

    // Controls, in the order the form enumerates them.
    forms::Label lblInputs{*this, "lblInputs"};
    forms::ComboBox cmbLayers{*this, "cmbLayers"};
    forms::Label lblOutput{*this, "lblOutput"};
    forms::TextBox txtLine{*this, "txtLine"};
    forms::FileDialog cdlgLine{*this, "cdlgLine"};
    forms::FileDialog cdlgPoint{*this, "cdlgPoint"};
    forms::Frame frmRecs{*this, "frmRecs"};
    forms::OptionButton optSelected{frmRecs, "optSelected"};
    forms::OptionButton optAllRecs{frmRecs, "optAllRecs"};
    forms::Frame frmFields{*this, "frmFields"};
    forms::ControlArray<forms::Label> lblFromTo{frmFields, "lblFromTo", 6};
    forms::ControlArray<forms::ComboBox> cmbField{frmFields, "cmbField", 6};
    forms::CommandButton cmdProcess{*this, "cmdProcess"};
    forms::CommandButton cmdCancel{*this, "cmdCancel"};

    // The dialog's state.
    host::Ref<host::IApplication> pApp;
    host::Ref<host::IMxDocument> pMxDoc;
    host::Ref<host::IMap> pMap;
    std::string sInputName;
    std::string sInputKind;
    linegen::InputObject vInput;
    linegen::FieldNameMap colFieldMap;

    // Event handlers, as the forms run time calls them.
    void Form_Load();
    void Form_QueryUnload(std::int16_t& Cancel, int UnloadMode);
    void Form_Unload();
    void cmdCancel_Click();
    void cmbLayers_Click();
    void optAllRecs_Click();
    void optSelected_Click();
    void cmbField_Click(std::int16_t Index);
    void txtLine_Click();
    void txtLine_KeyPress(std::int16_t& KeyAscii);
    void cmdProcess_Click();

    // Procedures.
    void LoadTheInputLayersTable();
    void LoadTheFieldNames(const host::Ref<host::IFields>& pFields);
    void InitializeSelectedRecordsCaption(const host::Ref<host::ISelectionSet>& pSelSet,
                                          std::int32_t lTotal);
    void GetShapeName(forms::TextBox& txtBox, forms::FileDialog& cdlgBox);
    void EnableProcessButton();
    // The first rule that keeps "Process" disabled, in the order they are tested; empty when
    // none does.
    std::string processBlockedBecause() const;
    void AddFCAsLayer(const host::Ref<host::IFeatureClass>& pFClass);

protected:
    void onLoad() override { Form_Load(); }
    void onQueryUnload(std::int16_t& cancel, int reason) override {
        Form_QueryUnload(cancel, reason);
    }
    void onUnload() override { Form_Unload(); }

private:
    // The input behind each entry of cmbLayers, by position, so that a pick selects exactly the
    // input it shows even when names repeat or do not survive the entry's text.
    std::vector<linegen::InputObject> inputEntries_;

    // Whether the chosen name, or one of the files a Yes would delete, is data the document shows.
    bool isInCurrentMap(const std::string& path, const std::vector<std::string>& parts);
};
