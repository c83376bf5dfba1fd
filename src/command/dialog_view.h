#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace forms {
class Form;
}

// What a host program reads of the command's dialog, so that it needs neither the command's nor
// the dialog's class across the component boundary. The command implements it; reach it with
// As<IDialogView>() on the command. The dialog is created on first use.
class IDialogView {
public:
    virtual ~IDialogView() = default;
    // The dialog's form, as a scripted user plays it.
    virtual forms::Form& DialogForm() = 0;
    // The entries of the input list, in order.
    virtual std::vector<std::string> InputEntries() = 0;
    // The entries of field list `index` (0 to 5).
    virtual std::vector<std::string> FieldEntries(std::int16_t index) = 0;
    // The caption of the label of field list `index` (0 to 5).
    virtual std::string FieldCaption(std::int16_t index) = 0;
    virtual bool ProcessEnabled() = 0;
    // The first rule that keeps "Process" disabled; empty when none does.
    virtual std::string ProcessBlockedBecause() = 0;
};
