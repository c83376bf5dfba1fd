#pragma once
#include <functional>

class QWidget;

namespace forms::qt {

// Runs a user action from a Qt signal or event handler. Qt cannot carry an exception through its
// event loop, so whatever escapes the action is shown in a message box over `owner` instead.
// (The tool's handlers report their own failures; this catches what gets past them.)
void guarded(QWidget* owner, const std::function<void()>& action);

}  // namespace forms::qt
