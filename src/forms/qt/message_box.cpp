/*
 * Builds a QMessageBox from a numeric style and turns the button pressed back into an answer code.
 * One list of button and code pairs drives the whole exchange: the buttons are added in its order,
 * the default is an index into it, and the pressed button is found by the same index. When no
 * button was pressed, the answer is chosen from that list too.
 */
#include "forms/qt/message_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "forms/qt/text_conversion.h"
#include "forms/runtime.h"

namespace forms::qt {
namespace {

constexpr int kAbort = 3, kRetry = 4, kIgnore = 5;

using Button = std::pair<QMessageBox::StandardButton, int>;

// The order of each list matters, as the default button is given by position. Values 6 and 7 of
// the mask get a lone OK.
std::vector<Button> buttonsOf(int style) {
    switch (style & 0x07) {
        case 1:
            return {{QMessageBox::Ok, kAnswerOk}, {QMessageBox::Cancel, kAnswerCancel}};
        case 2:
            return {{QMessageBox::Abort, kAbort},
                    {QMessageBox::Retry, kRetry},
                    {QMessageBox::Ignore, kIgnore}};
        case 3:
            return {{QMessageBox::Yes, kAnswerYes},
                    {QMessageBox::No, kAnswerNo},
                    {QMessageBox::Cancel, kAnswerCancel}};
        case 4:
            return {{QMessageBox::Yes, kAnswerYes}, {QMessageBox::No, kAnswerNo}};
        case 5:
            return {{QMessageBox::Retry, kRetry}, {QMessageBox::Cancel, kAnswerCancel}};
        default:
            return {{QMessageBox::Ok, kAnswerOk}};
    }
}

QMessageBox::Icon iconOf(int style) {
    // The icon field is compared as a whole, not bit by bit: 48 is 16 and 32 together, yet is an
    // icon of its own.
    switch (style & 0x70) {
        case kCriticalIcon:
            return QMessageBox::Critical;
        case kQuestionIcon:
            return QMessageBox::Question;
        case kExclamationIcon:
            return QMessageBox::Warning;
        case 64:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// The answer of a box closed without a button (its owner went away): what Escape would give.
int escapeAnswer(const std::vector<Button>& buttons) {
    // Yes/No gives No (7), as it has no Cancel; Abort/Retry/Ignore has none of the three, so its
    // first button, Abort (3), is returned below.
    for (int preferred : {kAnswerCancel, kAnswerNo, kAnswerOk}) {
        for (const Button& b : buttons) {
            if (b.second == preferred) return preferred;
        }
    }
    return buttons.front().second;
}

}  // namespace

int showMessageBox(QWidget* owner, const std::string& prompt, int style, const std::string& title) {
    const QString caption = title.empty() ? QCoreApplication::applicationName() : toQt(title);
    QMessageBox box(iconOf(style), caption, plainLines(prompt), QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    const std::vector<Button> buttons = buttonsOf(style);
    std::vector<QPushButton*> added;
    for (const Button& b : buttons) added.push_back(box.addButton(b.first));
    // Style 260 is 256 + 4: Yes and No, with index 1, so No is the default. The field can reach 3,
    // past the end of the longest list, and then the first button is used.
    const std::size_t chosenDefault = static_cast<std::size_t>((style & 0x300) >> 8);
    box.setDefaultButton(added[chosenDefault < added.size() ? chosenDefault : 0]);
    box.exec();
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (box.clickedButton() == added[i]) return buttons[i].second;
    }
    return escapeAnswer(buttons);
}

}  // namespace forms::qt
