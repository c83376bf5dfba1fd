/*
 * Implements a host command that is offered when the focus map holds usable data and that opens a
 * modal dialog when clicked. OnCreate has to come first, because it stores the document and run
 * context that Enabled and OnClick work with. Most of the host-facing methods run their body
 * inside an errors::Procedure labelled with the method's name, and keep the result outside that
 * body with a default already set. The accessors at the end read the same lazily built dialog that
 * OnClick shows, so a caller sees the state of that one form.
 */
#include "command/cls_quorvane.h"

#include "command/form1.h"
#include "dialog/frm_quorvane.h"
#include "errors/procedure.h"
#include "host/table.h"
#include "validity/module1.h"

using host::Ref;

clsQuorvane::clsQuorvane() = default;

clsQuorvane::~clsQuorvane() { Class_Terminate(); }

// Drops the host references while the destructor body runs, before the members themselves are
// destroyed. The dialog is not touched here; its unique_ptr releases it afterwards.
void clsQuorvane::Class_Terminate() {
    errors::Procedure here("Class_Terminate ", __FILE__, errors::Report);
    here.run([&] {
        STEP pApp = nullptr;
        pMxDoc = nullptr;
        pMap = nullptr;
    });
}

// Stops at the first usable input: standalone tables are tried first, and layers only if no table
// passes. With three tables of which the second is valid, the loop ends after i = 1 and no layer
// is looked at.
bool clsQuorvane::Enabled() {
    // Declared before the Procedure, so it is destroyed after it and covers the whole guarded
    // body.
    const host::RunScope inForce(context_);
    bool result = false;
    errors::Procedure here("ICommand_Enabled ", __FILE__, errors::Report);
    here.run([&] {
        STEP pMap = pMxDoc->FocusMap();
        bool found = false;
        STEP Ref<host::IStandaloneTableCollection> pStTabColl =
            pMap.As<host::IStandaloneTableCollection>();
        STEP const std::int32_t tableCount = pStTabColl->StandaloneTableCount();
        for (std::int32_t i = 0; i < tableCount && !found; ++i) {
            STEP if (Module1::ItsAValidTable(pStTabColl->StandaloneTable(i))) found = true;
        }
        if (!found) {
            STEP const std::int32_t layerCount = pMap->LayerCount();
            for (std::int32_t i = 0; i < layerCount && !found; ++i) {
                STEP Ref<host::ILayer> pLayer = pMap->Layer(i);
                // The cheap rejections come first: an invalid layer is skipped before its feature
                // class is requested, and the Is test guards the As conversion below.
                STEP if (!pLayer->Valid()) continue;
                if (!pLayer.Is<host::IFeatureLayer>()) continue;
                STEP Ref<host::IFeatureClass> pFClass =
                    pLayer.As<host::IFeatureLayer>()->FeatureClass();
                STEP if (pFClass->ShapeType() != host::kGeometryPoint) continue;
                STEP if (Module1::ItsAValidPointFC(pFClass)) found = true;
            }
        }
        // Assigned only once both searches are over, so a body cut short leaves the answer at
        // false.
        result = found;
    });
    return result;
}

bool clsQuorvane::Checked() {
    bool result = false;
    errors::Procedure here("ICommand_Checked ", __FILE__, errors::Report);
    here.run([] {});
    return result;
}

std::string clsQuorvane::Name() {
    std::string result;
    errors::Procedure here("ICommand_Name ", __FILE__, errors::Report);
    here.run([&] { STEP result = "MelvraTools_Quorvane"; });
    return result;
}

std::string clsQuorvane::Caption() {
    std::string result;
    errors::Procedure here("ICommand_Caption ", __FILE__, errors::Report);
    here.run([&] { STEP result = "Quorvane"; });
    return result;
}

std::string clsQuorvane::Tooltip() {
    std::string result;
    errors::Procedure here("ICommand_Tooltip ", __FILE__, errors::Report);
    here.run([&] { STEP result = "Quorvane v9"; });
    return result;
}

std::string clsQuorvane::Message() {
    std::string result;
    errors::Procedure here("ICommand_Message ", __FILE__, errors::Report);
    here.run([&] { STEP result = "Quorvane v9"; });
    return result;
}

std::string clsQuorvane::HelpFile() {
    std::string result;
    errors::Procedure here("ICommand_HelpFile ", __FILE__, errors::Report);
    here.run([] {});
    return result;
}

std::int32_t clsQuorvane::HelpContextID() {
    std::int32_t result = 0;
    errors::Procedure here("ICommand_HelpContextID ", __FILE__, errors::Report);
    here.run([] {});
    return result;
}

std::int32_t clsQuorvane::Bitmap() {
    std::int32_t result = 0;
    errors::Procedure here("ICommand_Bitmap ", __FILE__, errors::Report);
    here.run([&] {
        STEP Form1& form = Form1::instance();
        // The form is loaded before its picture is read; the handle stays 0 if a step before the
        // assignment fails.
        STEP form.Load();
        STEP result = form.Picture1.Picture()->Handle();
    });
    return result;
}

std::string clsQuorvane::Category() {
    std::string result;
    errors::Procedure here("ICommand_Category ", __FILE__, errors::Report);
    here.run([&] { STEP result = "MelvraTools"; });
    return result;
}

void clsQuorvane::OnCreate(const Ref<host::IApplication>& hook) {
    errors::Procedure here("ICommand_OnCreate ", __FILE__, errors::Report);
    here.run([&] {
        STEP pApp = hook;
        // The cast yields null when the hook's object is not a RunContext. The scope can only be
        // opened after this line, since it takes the context just stored.
        context_ = std::dynamic_pointer_cast<host::RunContext>(hook.shared());
        const host::RunScope inForce(context_);
        STEP pMxDoc = pApp->Document().As<host::IMxDocument>();
    });
}

void clsQuorvane::OnClick() {
    const host::RunScope inForce(context_);
    errors::Procedure here("ICommand_OnClick ", __FILE__, errors::Report);
    here.run([&] { STEP dialog().Show(forms::kModal); });
}

// Builds the form on first use and keeps it for the command's lifetime, so repeated clicks reuse
// it along with its state. The reference must not outlive the command.
frmQuorvane& clsQuorvane::dialog() {
    if (!dialog_) dialog_ = std::make_unique<frmQuorvane>();
    return *dialog_;
}

namespace {

// Copies the list in index order; an empty box gives an empty vector. The index is 16-bit, like
// the one FieldEntries takes.
std::vector<std::string> entries(const forms::ComboBox& box) {
    std::vector<std::string> out;
    for (std::int16_t i = 0; i < box.ListCount(); ++i) out.push_back(box.List(i));
    return out;
}

}  // namespace

forms::Form& clsQuorvane::DialogForm() { return dialog(); }

// Works before any click too: dialog() then creates the form without showing it.
std::vector<std::string> clsQuorvane::InputEntries() { return entries(dialog().cmbLayers); }

std::vector<std::string> clsQuorvane::FieldEntries(std::int16_t index) {
    return entries(dialog().cmbField(index));
}

std::string clsQuorvane::FieldCaption(std::int16_t index) {
    return dialog().lblFromTo(index).Caption();
}

bool clsQuorvane::ProcessEnabled() { return dialog().cmdProcess.Enabled(); }

std::string clsQuorvane::ProcessBlockedBecause() { return dialog().processBlockedBecause(); }
