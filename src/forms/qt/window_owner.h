#pragma once

class QWidget;

namespace forms::qt {

// The window a new modal window belongs to: the modal window on top, else the active window;
// nullptr when there is neither.
QWidget* ownerWindow();

}  // namespace forms::qt
