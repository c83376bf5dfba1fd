#include "app/gui_session.h"

#include "app/component.h"
#include "app/map_document.h"
#include "app/session.h"
#include "host/gdal/gdal_context.h"
#include "host/run_context.h"
#include "host/shown_text.h"

#if QUORVANE_HAS_QT
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "command/form1.h"
#include "forms/qt/command_window.h"
#include "forms/qt/qt_runtime.h"
#include "forms/runtime.h"
#include "host/command.h"
#include "host/component_loader.h"
#include "host/host_error.h"
#endif

namespace app {

#if QUORVANE_HAS_QT
namespace {

bool haveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// The picture behind the command's bitmap handle: the host knows only the handle.
std::shared_ptr<forms::Picture> buttonPicture(host::ICommand& command) {
    const std::int32_t handle = command.Bitmap();
    const std::shared_ptr<forms::Picture>& held = Form1::instance().Picture1.Picture();
    return handle != 0 && held && held->Handle() == handle ? held : nullptr;
}

}  // namespace

int runGui(const MapOptions& map, std::ostream& err) {
    auto context = std::make_shared<host::RunContext>();
    host::gdal::equipRunContext(*context);
    context->noticeListener = [&err](const std::string& text) {
        err << "quorvane: " << host::shownLine(text) << "\n";
    };
    const host::RunScope inForce(context);
    context->application =
        map.mapFile.empty() ? buildFromSources(map) : loadMapDocument(map.mapFile, &err);

    std::unique_ptr<QApplication> ownApplication;
    if (!QCoreApplication::instance()) {
        // Qt ends the process when it finds no display; say why and leave instead.
        if (!haveDisplay()) {
            err << "quorvane: no display to open windows on (DISPLAY, WAYLAND_DISPLAY and "
                   "QT_QPA_PLATFORM are unset)\n";
            return kFailureReported;
        }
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

#else

int runGui(const MapOptions&, std::ostream& err) {
    err << "quorvane: this build has no windows (Qt 5 Widgets was not found when it was "
           "configured)\n";
    return kFailureReported;
}

#endif

}  // namespace app
