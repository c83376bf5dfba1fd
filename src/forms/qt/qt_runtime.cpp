/*
 * Serves the forms run time with real Qt windows. Message boxes, choosers and modal forms look up
 * their owner at the moment of the call, then block until the user is done. The mouse pointer is
 * the one lasting state: the number last set, and whether this object has an override on Qt's
 * cursor stack, which the destructor takes off again.
 */
#include "forms/qt/qt_runtime.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>

#include "forms/form.h"
#include "forms/qt/file_chooser.h"
#include "forms/qt/form_window.h"
#include "forms/qt/message_box.h"
#include "forms/qt/report_viewer.h"

namespace forms::qt {
namespace {

// Numbers without a case of their own, 0 and 1 among them, give the arrow.
Qt::CursorShape cursorShape(int pointer) {
    switch (pointer) {
        case 2:
            return Qt::CrossCursor;
        case 3:
            return Qt::IBeamCursor;
        case 5:
        case 15:
            return Qt::SizeAllCursor;
        case 6:
            return Qt::SizeBDiagCursor;
        case 7:
            return Qt::SizeVerCursor;
        case 8:
            return Qt::SizeFDiagCursor;
        case 9:
            return Qt::SizeHorCursor;
        case 10:
            return Qt::UpArrowCursor;
        case kPointerHourglass:
            return Qt::WaitCursor;
        case 12:
            return Qt::ForbiddenCursor;
        case 13:
            return Qt::BusyCursor;
        case 14:
            return Qt::WhatsThisCursor;
        default:
            return Qt::ArrowCursor;
    }
}

}  // namespace

QtRuntime::~QtRuntime() {
    // The application may be gone before this object, and then there is no cursor stack to
    // restore.
    if (overriding_ && QApplication::instance()) QApplication::restoreOverrideCursor();
}

int QtRuntime::MsgBox(const std::string& prompt, int style, const std::string& title) {
    return showMessageBox(owner(), prompt, style, title);
}

void QtRuntime::Beep() { QApplication::beep(); }

void QtRuntime::SetMousePointer(int pointer) {
    pointer_ = pointer;
    if (pointer == kPointerDefault) {
        // Restored only when this object set an override; otherwise the call could take off one
        // that other code had set.
        if (overriding_) QApplication::restoreOverrideCursor();
        overriding_ = false;
        return;
    }
    // One override at a time, so that one return to the default undoes it.
    const QCursor cursor(cursorShape(pointer));
    if (overriding_) {
        QApplication::changeOverrideCursor(cursor);
    } else {
        QApplication::setOverrideCursor(cursor);
        overriding_ = true;
    }
}

std::shared_ptr<IErrorViewer> QtRuntime::CreateErrorViewer() {
    // The viewer gets the main window, not the current owner, because it looks up its owner itself
    // when it is shown.
    return std::make_shared<ReportViewer>(mainWindow_.data());
}

std::optional<std::string> QtRuntime::ChooseFile(const FileChooserRequest& request) {
    return chooseSaveFile(owner(), request);
}

void QtRuntime::ShowModal(Form& form) {
    // Loading comes before the window is created, so a load that throws leaves no window behind to
    // delete.
    if (!form.Loaded()) form.Load();
    // On the heap: the owner deletes it if it goes away first.
    QPointer<FormWindow> window = new FormWindow(form, owner());
    window->run();
    // The QPointer is null if the owner has already deleted the window, and deleting null does
    // nothing.
    delete window.data();
}

}  // namespace forms::qt
