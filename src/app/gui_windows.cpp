/*
 * Opens the host window and runs the Qt event loop until it ends. The entry function makes a
 * QApplication unless one is already running, gives the context its Qt user interface, creates the
 * command, and then builds the window from the command and its picture. A missing display, an
 * application of the wrong kind or a command that cannot be created is told on the error stream
 * and returned as kFailureReported.
 */
#include "app/gui_windows.h"

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/component.h"
#include "app/session.h"
#include "command/form1.h"
#include "forms/qt/command_window.h"
#include "forms/qt/qt_runtime.h"
#include "host/command.h"
#include "host/host_error.h"

namespace app {
namespace {

// A variable set to an empty string counts as unset.
bool haveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// The picture behind the command's bitmap handle: the host knows only the handle.
std::shared_ptr<forms::Picture> buttonPicture(host::ICommand& command) {
    // The form's picture is returned only if its handle equals the one the command reports; a zero
    // handle, no picture or a different handle gives null.
    const std::int32_t handle = command.Bitmap();
    const std::shared_ptr<forms::Picture>& held = Form1::instance().Picture1.Picture();
    return handle != 0 && held && held->Handle() == handle ? held : nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quorvane_show_windows(
    const std::shared_ptr<host::RunContext>& context, std::ostream& err) {
    // Declared before the command and the window so that it is destroyed after them: widgets must
    // not outlive their QApplication. It stays null when the process already has an application.
    std::unique_ptr<QApplication> ownApplication;
    if (!QCoreApplication::instance()) {
        // Qt ends the process when it finds no display; say why and leave instead.
        if (!haveDisplay()) {
            err << "quorvane: no display to open windows on (DISPLAY, WAYLAND_DISPLAY and "
                   "QT_QPA_PLATFORM are unset)\n";
            return kFailureReported;
        }
        // QApplication keeps referring to argc and argv for as long as it lives, hence the static
        // storage.
        static int argc = 1;
        static char name[] = "quorvane";
        static char* argv[] = {name, nullptr};
        ownApplication = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Quorvane"));
    } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        err << "quorvane: windows need a widget application, and another kind is running\n";
        return kFailureReported;
    }

    context->userInterface = std::make_shared<forms::qt::QtRuntime>();
    host::Ref<host::ICommand> command;
    try {
        command = createToolCommand();
    } catch (const host::HostError& e) {
        err << "quorvane: " << e.description() << " (" << e.number() << ")\n";
        return kFailureReported;
    }
    command->OnCreate(context);
    forms::qt::CommandWindow window(command, buttonPicture(*command));
    window.show();
    QApplication::exec();
    return kCompleted;
}

}  // namespace app
