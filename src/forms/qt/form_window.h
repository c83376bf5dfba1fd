#pragma once
#include <QDialog>
#include <memory>
#include <vector>

#include "forms/control.h"
#include "forms/form.h"
#include "forms/qt/control_binding.h"
#include "forms/qt/twip_scale.h"

namespace forms::qt {

// The modal window that shows a loaded form: a widget for each control, placed as the form lays
// them out and kept in step with the form and its controls while the window exists. The user's
// close command (Escape, the window manager's close) goes to the form, which may refuse it; the
// window closes when the form unloads.
class FormWindow : public QDialog {
public:
    FormWindow(Form& form, QWidget* owner);
    ~FormWindow() override;  // detaches from the form and its controls

    // Runs the window until the form unloads; returns at once when it is not loaded.
    void run();
    // The widget that shows the control; nullptr for one without a widget.
    QWidget* widgetFor(const Control& control) const;

protected:
    void reject() override;

private:
    void apply(Property property);

    Form& form_;
    TwipScale scale_;
    std::vector<std::unique_ptr<ControlBinding>> bindings_;
};

}  // namespace forms::qt
