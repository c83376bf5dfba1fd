#pragma once
#include <memory>

#include "command/dialog_view.h"
#include "host/command.h"
#include "host/map.h"
#include "host/ref.h"
#include "host/run_context.h"

class frmQuorvane;

// The command the host puts on its toolbars: enabled while the focus map holds an input the tool
// can use; a click opens the dialog modally.
class clsQuorvane : public host::ICommand, public IDialogView {
public:
    clsQuorvane();
    ~clsQuorvane() override;  // the class end

    bool Enabled() override;
    bool Checked() override;
    std::string Name() override;
    std::string Caption() override;
    std::string Tooltip() override;
    std::string Message() override;
    std::string HelpFile() override;
    std::int32_t HelpContextID() override;
    std::int32_t Bitmap() override;
    std::string Category() override;
    void OnCreate(const host::Ref<host::IApplication>& hook) override;
    void OnClick() override;

    // The dialog, created on the first click and kept for every later one.
    frmQuorvane& dialog();

    forms::Form& DialogForm() override;
    std::vector<std::string> InputEntries() override;
    std::vector<std::string> FieldEntries(std::int16_t index) override;
    std::string FieldCaption(std::int16_t index) override;
    bool ProcessEnabled() override;
    std::string ProcessBlockedBecause() override;

private:
    void Class_Terminate();

    host::Ref<host::IApplication> pApp;
    host::Ref<host::IMxDocument> pMxDoc;
    host::Ref<host::IMap> pMap;
    // The hook, when the host handed its run context: in force while the command works.
    std::shared_ptr<host::RunContext> context_;
    std::unique_ptr<frmQuorvane> dialog_;
};
