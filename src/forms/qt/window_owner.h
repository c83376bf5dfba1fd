#pragma once

class QWidget;

namespace forms::qt {

// The window a new modal window belongs to: the modal window on top, else the active window,
// else the main window the host named; nullptr when there is none of them.
QWidget* ownerWindow();

// The host's main window, the owner when no window is modal or active (a host whose windows the
// platform does not activate, such as QGIS under a bare X server). nullptr forgets it; it is
// also forgotten when the window is destroyed.
void setMainWindow(QWidget* window);

}  // namespace forms::qt
