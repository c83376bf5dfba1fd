#include "forms/qt/form_window.h"

#include <QGuiApplication>
#include <QScreen>

#include "forms/controls.h"
#include "forms/qt/guarded_call.h"
#include "forms/qt/text_conversion.h"

namespace forms::qt {
namespace {

constexpr double kDesignPointSize = 8.0;

double dotsPerInch(const QWidget* owner) {
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

Qt::WindowFlags flagsFor(bool controlBox) {
    // No maximise button either way: the form's size is fixed.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (controlBox) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

}  // namespace

FormWindow::FormWindow(Form& form, QWidget* owner)
    : QDialog(owner), form_(form), scale_(dotsPerInch(owner)) {
    setObjectName(toQt(form.Name()));
    // Layouts in twips were made for captions in an 8-point font; points scale with the screen
    // as twips do, so the captions keep fitting where the form puts them.
    QFont font = this->font();
    font.setPointSizeF(kDesignPointSize);
    setFont(font);
    for (Property property : {Property::Caption, Property::ControlBox, Property::ClientSize}) {
        apply(property);
    }
    for (Control* control : form.Controls()) {
        QWidget* parent = this;
        if (const Frame* frame = control->Container()) parent = widgetFor(*frame);
        if (!parent) continue;
        if (auto binding = ControlBinding::create(*control, parent, scale_)) {
            bindings_.push_back(std::move(binding));
        }
    }
    form.setChangeListener([this](Form&, Property property) { apply(property); });
}

FormWindow::~FormWindow() {
    form_.setChangeListener(nullptr);
    // Each binding detaches from its control; the widgets go with the window afterwards.
    bindings_.clear();
}

void FormWindow::run() {
    if (form_.Loaded()) exec();
}

QWidget* FormWindow::widgetFor(const Control& control) const {
    for (const auto& binding : bindings_) {
        if (&binding->control() == &control) return binding->widget();
    }
    return nullptr;
}

void FormWindow::reject() {
    guarded(this, [this] { form_.userClose(); });
}

void FormWindow::apply(Property property) {
    switch (property) {
        case Property::Caption:
            setWindowTitle(toQt(form_.Caption()));
            return;
        case Property::ControlBox: {
            const bool shown = isVisible();
            setWindowFlags(flagsFor(form_.ControlBox()));
            // Changing the flags of a window hides it.
            if (shown) show();
            return;
        }
        case Property::ClientSize:
            setFixedSize(scale_.pixels(form_.ClientWidth()), scale_.pixels(form_.ClientHeight()));
            return;
        case Property::Loaded:
            if (!form_.Loaded()) done(QDialog::Accepted);
            return;
        default:
            return;
    }
}

}  // namespace forms::qt
