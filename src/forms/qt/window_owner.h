#pragma once

class QWidget;

namespace forms::qt {

// The window a new modal window belongs to: the modal window on top, else the active window,
// else `mainWindow`, the host's; nullptr when there is none of them.
QWidget* ownerWindow(QWidget* mainWindow);

}  // namespace forms::qt
