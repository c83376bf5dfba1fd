#include "forms/qt/window_owner.h"

#include <QApplication>
#include <QWidget>

namespace forms::qt {

QWidget* ownerWindow() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
}

}  // namespace forms::qt
