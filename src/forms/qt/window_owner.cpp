/*
 * Picks the parent for a new modal window from Qt's state at the call.
 */
#include "forms/qt/window_owner.h"

#include <QApplication>
#include <QWidget>

namespace forms::qt {

QWidget* ownerWindow(QWidget* mainWindow) {
    // A modal window blocks the others, so it must come first.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return mainWindow;
}

}  // namespace forms::qt
