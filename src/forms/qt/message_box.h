#pragma once
#include <string>

class QWidget;

namespace forms::qt {

// A modal message box for a message-box style: its buttons (style & 7), icon (style & 0x70) and
// default button (style & 0x300; the first button otherwise). Returns the answer code of the
// button pressed (kAnswerOk, kAnswerCancel, kAnswerYes, kAnswerNo, ...).
int showMessageBox(QWidget* owner, const std::string& prompt, int style, const std::string& title);

}  // namespace forms::qt
