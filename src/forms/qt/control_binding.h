#pragma once
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

#include "forms/control.h"
#include "forms/qt/twip_scale.h"

class QKeyEvent;
class QWidget;

namespace forms::qt {

// Ties one control to the widget that shows it. The widget starts from the control's state and
// follows every change the control reports; the user's actions on the widget go to the control's
// user* methods (set the property, run the handler), after which the widget shows what the
// control holds, whatever the handler made of it.
class ControlBinding : public QObject {
public:
    // A widget for the control, a child of `parent`, with the binding attached as the control's
    // change listener; nothing for a control that has no widget (a file dialog).
    static std::unique_ptr<ControlBinding> create(Control& control, QWidget* parent,
                                                  const TwipScale& scale);
    ~ControlBinding() override;  // detaches from the control

    Control& control() const { return control_; }
    QWidget* widget() const { return widget_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ControlBinding(Control& control, QWidget* widget, const TwipScale& scale);

    void apply(Property property);
    void connectUserActions();
    // Runs the user's action when the user can reach the control, then shows its value again.
    void act(const std::function<void()>& action);
    void showValue();
    // Hands a key with a character code to the text box; true when the widget must not also
    // handle the key itself.
    bool textBoxKey(const QKeyEvent& key);

    Control& control_;
    QWidget* widget_;
    TwipScale scale_;
    bool pressed_ = false;
};

}  // namespace forms::qt
