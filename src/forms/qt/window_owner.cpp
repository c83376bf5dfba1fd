#include "forms/qt/window_owner.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace forms::qt {
namespace {

QPointer<QWidget>& mainWindow() {
    static QPointer<QWidget> window;
    return window;
}

}  // namespace

QWidget* ownerWindow() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return mainWindow().data();
}

void setMainWindow(QWidget* window) { mainWindow() = window; }

}  // namespace forms::qt
