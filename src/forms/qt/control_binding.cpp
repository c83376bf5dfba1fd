/*
 * Creates a Qt widget to match a control's type and keeps the two in step. Changes in the control
 * arrive through its change listener and apply copies the named property to the widget. User
 * actions arrive through Qt signals, or through an event filter for a text box, and go through
 * act, which calls the control and then copies its value back. The control therefore decides what
 * the widget finally shows, even when it refuses the action.
 */
#include "forms/qt/control_binding.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <algorithm>
#include <optional>

#include "forms/controls.h"
#include "forms/file_dialog.h"
#include "forms/picture.h"
#include "forms/qt/guarded_call.h"
#include "forms/qt/picture_image.h"
#include "forms/qt/text_conversion.h"

namespace forms::qt {
namespace {

constexpr std::int16_t kBackspace = 8, kTab = 9, kEnter = 13, kEscape = 27;

// The properties create applies to a new widget; apply ignores those that the control's type does
// not show.
constexpr Property kEveryProperty[] = {
    Property::Position, Property::Enabled, Property::Visible, Property::Caption,
    Property::Text,     Property::Locked,  Property::List,    Property::ListIndex,
    Property::Value,    Property::Picture,
};

// The whole area of an option button takes the click, as the control's place on the form says,
// not only its circle and caption.
class OptionWidget : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A caption wider than its label (the window's font is not the one the layout was made for) runs
// on to the right instead of being cut off.
void placeLabel(QLabel* label, QRect place) {
    const QRect text =
        label->fontMetrics().boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, label->text());
    // A place 40 pixels wide grows to 55 for a text of 55 and stays at 40 for a text of 30.
    place.setWidth(std::max(place.width(), text.width()));
    label->setGeometry(place);
}

// The widget class chosen here is what the static_casts in showCaption, apply and
// connectUserActions rely on, so a change of class must be made there too. The widget belongs to
// its Qt parent.
QWidget* newWidgetFor(const Control& control, QWidget* parent) {
    if (dynamic_cast<const Frame*>(&control)) return new QGroupBox(parent);
    if (dynamic_cast<const Label*>(&control)) {
        auto* label = new QLabel(parent);
        // Without this QLabel guesses the format and would render a caption that looks like markup
        // as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    if (dynamic_cast<const ComboBox*>(&control)) {
        auto* list = new QComboBox(parent);
        list->setEditable(false);
        return list;
    }
    if (dynamic_cast<const TextBox*>(&control)) return new QLineEdit(parent);
    // Qt makes the radio buttons of one parent widget exclusive, as the model does for the option
    // buttons of one container.
    if (dynamic_cast<const OptionButton*>(&control)) return new OptionWidget(parent);
    if (dynamic_cast<const CommandButton*>(&control)) {
        // The forms model has no default button, so Enter clicks none.
        auto* button = new QPushButton(parent);
        button->setAutoDefault(false);
        return button;
    }
    if (dynamic_cast<const PictureBox*>(&control)) {
        auto* picture = new QLabel(parent);
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return picture;
    }
    return nullptr;
}

void showCaption(const Control& control, QWidget* widget) {
    if (auto* frame = dynamic_cast<const Frame*>(&control)) {
        static_cast<QGroupBox*>(widget)->setTitle(toQt(frame->Caption()));
    } else if (auto* label = dynamic_cast<const Label*>(&control)) {
        static_cast<QLabel*>(widget)->setText(plainLines(label->Caption()));
    } else if (auto* button = dynamic_cast<const CommandButton*>(&control)) {
        static_cast<QAbstractButton*>(widget)->setText(toQt(button->Caption()));
    } else if (auto* option = dynamic_cast<const OptionButton*>(&control)) {
        static_cast<QAbstractButton*>(widget)->setText(toQt(option->Caption()));
    }
}

void showEntries(const ComboBox& list, QComboBox* widget) {
    const QSignalBlocker quiet(widget);
    widget->clear();
    for (std::int16_t i = 0; i < list.ListCount(); ++i) widget->addItem(toQt(list.List(i)));
    // Filling an empty combo box selects its first entry by itself, so the control's index is set
    // last; -1 shows no selection.
    widget->setCurrentIndex(list.ListIndex());
}

void showOption(bool value, QRadioButton* radio) {
    // Checking one radio button already unchecks its siblings in Qt, so a sibling's own change to
    // false may find nothing left to do.
    if (radio->isChecked() == value) return;
    if (value) {
        radio->setChecked(true);
        return;
    }
    // Qt keeps one radio button of an exclusive group checked; the model may clear them all.
    radio->setAutoExclusive(false);
    radio->setChecked(false);
    radio->setAutoExclusive(true);
}

// The character code a key press gives a text box; nothing for a key that produces none
// (Delete, arrows, Alt combinations).
std::optional<std::int16_t> characterCode(const QKeyEvent& key) {
    if (key.modifiers() & (Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
    // Tested before the text, so that Tab and Shift+Tab both give 9 whatever text the event
    // carries.
    if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) return kTab;
    const QString text = key.text();
    if (text.isEmpty() || key.key() == Qt::Key_Delete || text.at(0).unicode() == 0x7F) {
        return std::nullopt;
    }
    // Character units above 32767 turn negative here: 0xFF21 (65313) becomes -223. textBoxKey
    // allows for that by testing for codes above 0.
    return static_cast<std::int16_t>(text.at(0).unicode());
}

}  // namespace

std::unique_ptr<ControlBinding> ControlBinding::create(Control& control, QWidget* parent,
                                                       const TwipScale& scale) {
    if (dynamic_cast<FileDialog*>(&control)) return nullptr;
    QWidget* widget = newWidgetFor(control, parent);
    if (!widget) return nullptr;
    widget->setObjectName(toQt(control.displayName()));
    std::unique_ptr<ControlBinding> binding(new ControlBinding(control, widget, scale));
    for (Property property : kEveryProperty) binding->apply(property);
    binding->connectUserActions();
    // The listener holds a bare pointer to the binding, which is valid only because the destructor
    // detaches it.
    control.setChangeListener(
        [bound = binding.get()](Control&, Property property) { bound->apply(property); });
    return binding;
}

// The control must outlive the binding, whose destructor still calls it. The widget is not owned
// here and is not touched on destruction.
ControlBinding::ControlBinding(Control& control, QWidget* widget, const TwipScale& scale)
    : control_(control), widget_(widget), scale_(scale) {}

ControlBinding::~ControlBinding() { control_.setChangeListener(nullptr); }

// Properties common to all controls are handled in the switch and return; the rest depend on the
// control's type and are sorted out below it.
void ControlBinding::apply(Property property) {
    switch (property) {
        case Property::Enabled:
            widget_->setEnabled(control_.Enabled());
            return;
        case Property::Visible:
            widget_->setVisible(control_.Visible());
            return;
        case Property::Position:
        case Property::Caption:
            if (property == Property::Caption) showCaption(control_, widget_);
            // A label is placed again on a caption change as well as on a move, because its width
            // depends on its text.
            if (dynamic_cast<Label*>(&control_)) {
                placeLabel(static_cast<QLabel*>(widget_), scale_.rect(control_));
            } else if (property == Property::Position) {
                widget_->setGeometry(scale_.rect(control_));
            }
            return;
        default:
            break;
    }
    if (auto* box = dynamic_cast<TextBox*>(&control_)) {
        auto* edit = static_cast<QLineEdit*>(widget_);
        // Setting equal text again would still move the cursor to the end and drop the selection
        // and undo history, which would disturb the user after each edit.
        if (property == Property::Text && edit->text() != toQt(box->Text())) {
            edit->setText(toQt(box->Text()));
        }
        if (property == Property::Locked) edit->setReadOnly(box->Locked());
    } else if (auto* list = dynamic_cast<ComboBox*>(&control_)) {
        auto* combo = static_cast<QComboBox*>(widget_);
        // Refilling also sets the selection, so a List change needs no ListIndex change after it.
        if (property == Property::List) showEntries(*list, combo);
        if (property == Property::ListIndex) combo->setCurrentIndex(list->ListIndex());
    } else if (auto* option = dynamic_cast<OptionButton*>(&control_)) {
        if (property == Property::Value) {
            showOption(option->Value(), static_cast<QRadioButton*>(widget_));
        }
    } else if (auto* picture = dynamic_cast<PictureBox*>(&control_)) {
        if (property == Property::Picture) {
            static_cast<QLabel*>(widget_)->setPixmap(
                QPixmap::fromImage(toImage(*picture->Picture())));
        }
    }
}

// The signals used here (activated, textEdited, clicked) are not emitted by setCurrentIndex,
// setText or setChecked, so what apply writes to a widget does not come back as a user action.
void ControlBinding::connectUserActions() {
    if (auto* list = dynamic_cast<ComboBox*>(&control_)) {
        connect(static_cast<QComboBox*>(widget_), qOverload<int>(&QComboBox::activated), this,
                [this, list](int index) {
                    // Qt also emits activated when the user picks the entry that is already
                    // selected, so userPick can receive the current index.
                    act([list, index] { list->userPick(static_cast<std::int16_t>(index)); });
                });
    } else if (auto* box = dynamic_cast<TextBox*>(&control_)) {
        // QLineEdit has no clicked signal, and key presses must reach the control before the
        // widget handles them.
        widget_->installEventFilter(this);
        // Edits that come with no key press of a character: paste, cut, Delete, undo.
        connect(static_cast<QLineEdit*>(widget_), &QLineEdit::textEdited, this,
                [this, box](const QString& text) {
                    act([box, edited = fromQt(text)] { box->userEdit(edited); });
                });
    } else if (dynamic_cast<CommandButton*>(&control_) || dynamic_cast<OptionButton*>(&control_)) {
        connect(static_cast<QAbstractButton*>(widget_), &QAbstractButton::clicked, this,
                [this] { act([this] { control_.userClick(); }); });
    }
}

void ControlBinding::act(const std::function<void()>& action) {
    // An empty reason means the user can reach the control. Otherwise the action is skipped, but
    // the value is still shown again: an option button that Qt has already checked goes back to
    // the control's Value.
    if (control_.unreachableReason().empty()) guarded(widget_->window(), action);
    showValue();
}

// Covers just the state a user can change directly on a widget: text, selected entry and option
// value.
void ControlBinding::showValue() {
    if (dynamic_cast<TextBox*>(&control_)) apply(Property::Text);
    if (dynamic_cast<ComboBox*>(&control_)) apply(Property::ListIndex);
    if (dynamic_cast<OptionButton*>(&control_)) apply(Property::Value);
}

bool ControlBinding::eventFilter(QObject* watched, QEvent* event) {
    // Only a text box's widget is watched.
    if (watched != widget_) return false;
    auto& box = static_cast<TextBox&>(control_);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            // A press of another button clears the flag, so a click needs a left press followed by
            // a left release.
            pressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
            return false;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A drag that ends outside the box, such as one selecting text, is no click.
            const bool click = pressed_ && mouse->button() == Qt::LeftButton &&
                               widget_->rect().contains(mouse->pos());
            pressed_ = false;
            if (click) act([&box] { box.userClick(); });
            return false;
        }
        case QEvent::KeyPress:
            return textBoxKey(*static_cast<QKeyEvent*>(event));
        default:
            return false;
    }
}

bool ControlBinding::textBoxKey(const QKeyEvent& key) {
    const std::optional<std::int16_t> code = characterCode(key);
    // Keys without a code, such as Delete, go on to the line edit, and any edit they make returns
    // through textEdited.
    if (!code) return false;
    auto& box = static_cast<TextBox&>(control_);
    act([&box, keyAscii = *code] { box.userKeyPress(keyAscii); });
    // Tab still moves the focus and the box keeps its shortcuts (copy, paste, select all); every
    // other character the control has applied itself, and Enter and Escape stay in the box.
    if (*code == kTab) return false;
    // Where Ctrl+V carries code 22, it counts as a shortcut: the control sees the key press, then
    // the line edit pastes and reports through textEdited. The letter A (65) and Backspace (8) do
    // not, and true keeps the line edit from applying them a second time.
    const bool shortcut =
        *code > 0 && *code < 32 && *code != kBackspace && *code != kEnter && *code != kEscape;
    return !shortcut;
}

}  // namespace forms::qt
