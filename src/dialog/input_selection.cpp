/*
 * Reacts to the choice of an input, of the records and of the coordinate fields. A pick in
 * cmbLayers resets the dependent controls, splits the entry into name and kind, and looks the
 * object up in inputEntries_. Its selection then sets the record options, its fields fill the six
 * lists, and vInput keeps it for the run. The handlers end in EnableProcessButton, so the Process
 * button follows the state of the dialog after each choice.
 */
#include <string>

#include "dialog/frm_quorvane.h"
#include "errors/procedure.h"
#include "host/fields.h"
#include "host/selection.h"
#include "host/table.h"
#include "linegen/field_names.h"

using host::Ref;

namespace {

// Strips spaces only, at both ends; tabs stay. A string that is empty or all spaces gives an empty
// string, and the early return keeps npos out of the substr arithmetic.
std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

void frmQuorvane::cmbLayers_Click() {
    errors::Procedure here("cmbLayers_Click ", __FILE__, errors::Report);
    here.run([&] {
        STEP frmRecs.SetEnabled(true);
        // An earlier input without a selection may have left this option disabled, so it is
        // enabled again before the new selection is looked at.
        optSelected.SetEnabled(true);
        optAllRecs.SetEnabled(true);
        // The plain caption has to be back before InitializeSelectedRecordsCaption appends to it;
        // otherwise the counts of successive inputs would pile up in one caption.
        optSelected.SetCaption("Selected Records");
        lblOutput.SetEnabled(true);
        txtLine.SetEnabled(true);
        frmFields.SetEnabled(true);
        for (std::int16_t index = 0; index < 6; ++index) {
            STEP lblFromTo(index).SetEnabled(true);
            cmbField(index).SetEnabled(true);
            // LoadTheFieldNames only adds entries, so the fields of the previous input must go
            // first.
            cmbField(index).Clear();
        }

        // The entry is the input's name, " : " and its kind; the kind follows the last colon, so
        // a name with a colon of its own stays whole.
        STEP const std::string entry = cmbLayers.Text();
        // "Wells: north : Table" gives the name "Wells: north" and the kind "Table". Without a
        // colon the whole entry becomes the name and the kind is empty.
        const auto colon = entry.rfind(':');
        sInputName = trimmed(entry.substr(0, colon));
        sInputKind = colon == std::string::npos ? std::string() : trimmed(entry.substr(colon + 1));

        const std::int16_t picked = cmbLayers.ListIndex();
        // With no entry picked, ListIndex is below zero and the block is skipped, so the field
        // lists stay empty.
        if (picked >= 0 && picked < static_cast<std::int16_t>(inputEntries_.size())) {
            const linegen::InputObject& input = inputEntries_[static_cast<std::size_t>(picked)];
            if (host::upperCase(sInputKind) == "TABLE") {
                STEP Ref<host::IStandaloneTable> pStTable = linegen::asStandaloneTable(input);
                STEP Ref<host::ITable> pTable = pStTable->Table();
                STEP Ref<host::ISelectionSet> pSelSet =
                    pStTable.As<host::ITableSelection>()->SelectionSet();
                // The total shows only beside a selection; counting a CSV reads all of it.
                STEP const std::int32_t lTotal =
                    pSelSet->Count() > 0 ? pTable->RowCount(nullptr) : 0;
                STEP InitializeSelectedRecordsCaption(pSelSet, lTotal);
                STEP LoadTheFieldNames(pTable->Fields());
                vInput = pStTable;
            } else {
                STEP Ref<host::IFeatureLayer> pFLayer = linegen::asFeatureLayer(input);
                STEP Ref<host::IFeatureClass> pFClass = pFLayer->FeatureClass();
                // The shape type is tested again at the time of the pick; a layer that no longer
                // holds points loads no fields and does not become vInput.
                STEP if (pFClass->ShapeType() == host::kGeometryPoint) {
                    STEP Ref<host::ISelectionSet> pSelSet =
                        pFLayer.As<host::IFeatureSelection>()->SelectionSet();
                    STEP const std::int32_t lTotal =
                        pSelSet->Count() > 0 ? pFClass->FeatureCount(nullptr) : 0;
                    STEP InitializeSelectedRecordsCaption(pSelSet, lTotal);
                    STEP LoadTheFieldNames(pFClass->Fields());
                    vInput = pFLayer;
                }
            }
        }
        STEP EnableProcessButton();
    });
}

// Appends the same choices in the same order to the From and To list of an axis, so equal
// positions in the two mean the same source. The Process rule compares positions and depends on
// this.
void frmQuorvane::LoadTheFieldNames(const Ref<host::IFields>& pFields) {
    errors::Procedure here("LoadTheFieldNames ", __FILE__, errors::Raise);
    here.run([&] {
        STEP const bool hasShape = pFields->FindField("Shape") >= 0;
        STEP const std::int32_t fieldCount = pFields->FieldCount();
        for (std::int16_t index = 0; index < 6; ++index) {
            forms::ComboBox& list = cmbField(index);
            // The "none" choice must come first in the Z lists: the Process rule and
            // cmdProcess_Click both read a position above 0 as a Z source. With a Shape field, a Z
            // list starts none, shape, first numeric field, while an X list starts shape, first
            // numeric field.
            STEP if (index == 2 || index == 5) list.AddItem(linegen::kNoneChoice);
            STEP if (hasShape) list.AddItem(linegen::kShapeChoice);
            for (std::int32_t i = 0; i < fieldCount; ++i) {
                STEP Ref<host::IField> pField = pFields->Field(i);
                const std::string name = pField->Name();
                if (linegen::isReservedFieldName(name)) continue;
                const host::FieldType type = pField->Type();
                // A range test on the enumeration: it admits the types from kFieldSmallInteger
                // through kFieldDouble and relies on their numeric order.
                STEP if (type >= host::kFieldSmallInteger && type <= host::kFieldDouble)
                    list.AddItem(name);
            }
        }
        STEP EnableProcessButton();
    });
}

// With 3 of 40 records selected the caption becomes "Selected Records (3 of 40)" and the two
// options keep their values. With no selection lTotal is not read, and the choice is forced to all
// records.
void frmQuorvane::InitializeSelectedRecordsCaption(const Ref<host::ISelectionSet>& pSelSet,
                                                   std::int32_t lTotal) {
    errors::Procedure here("InitializeSelectedRecordsCaption ", __FILE__, errors::Raise);
    here.run([&] {
        STEP const std::int32_t count = pSelSet->Count();
        if (count > 0) {
            STEP optSelected.SetCaption(optSelected.Caption() + " (" + std::to_string(count) +
                                        " of " + std::to_string(lTotal) + ")");
        } else {
            STEP optSelected.SetEnabled(false);
            optSelected.SetValue(false);
            optAllRecs.SetValue(true);
        }
    });
}

void frmQuorvane::optAllRecs_Click() {
    errors::Procedure here("optAllRecs_Click ", __FILE__, errors::Report);
    here.run([&] {
        // Each option's handler clears the other one itself, so that a click leaves one record
        // choice in force.
        STEP optSelected.SetValue(false);
        STEP EnableProcessButton();
    });
}

void frmQuorvane::optSelected_Click() {
    errors::Procedure here("optSelected_Click ", __FILE__, errors::Report);
    here.run([&] {
        STEP optAllRecs.SetValue(false);
        STEP EnableProcessButton();
    });
}

void frmQuorvane::cmbField_Click(std::int16_t /*Index*/) {
    errors::Procedure here("cmbField_Click ", __FILE__, errors::Report);
    here.run([&] { STEP EnableProcessButton(); });
}
