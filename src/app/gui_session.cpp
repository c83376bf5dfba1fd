/*
 * Prepares the run context for the windowed mode and hands it to a separately loaded Qt module.
 * The map is read into the context first; then the module is located, opened and asked for its
 * entry function, whose return value becomes the status. When the entry cannot be had, the reason
 * goes to the error stream and the status is kFailureReported.
 */
#include "app/gui_session.h"

#include <dlfcn.h>

#include <memory>
#include <string>

#include "app/component.h"
#include "app/gui_windows.h"
#include "app/map_document.h"
#include "app/session.h"
#include "host/gdal/gdal_context.h"
#include "host/host_error.h"
#include "host/run_context.h"
#include "host/shown_text.h"

namespace app {
namespace {

// The windows module, loaded once and kept: Qt is never unloaded from a process.
ShowWindows windowsEntry(std::ostream& err) {
#if QUORVANE_HAS_QT
    std::string path;
    try {
        path = privateModulePath("quorvane_gui.so").string();
    } catch (const host::HostError& e) {
        err << "quorvane: " << e.description() << "\n";
        return nullptr;
    }
    // RTLD_NOW resolves the module's functions here, so a missing one is told as a load failure
    // instead of ending the process at its first call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        err << "quorvane: cannot load the windows module " << path << ": " << dlerror() << "\n";
        return nullptr;
    }
    auto entry = reinterpret_cast<ShowWindows>(dlsym(module, kShowWindowsSymbol));
    if (!entry) err << "quorvane: " << path << " exports no " << kShowWindowsSymbol << "\n";
    return entry;
#else
    err << "quorvane: this build has no windows (Qt 5 Widgets was not found when it was "
           "configured)\n";
    return nullptr;
#endif
}

}  // namespace

int runGui(const MapOptions& map, std::ostream& err) {
    auto context = std::make_shared<host::RunContext>();
    host::gdal::equipRunContext(*context);
    // The listener holds err by reference, so the stream must outlive every notice the context
    // raises.
    context->noticeListener = [&err](const std::string& text) {
        err << "quorvane: " << host::shownLine(text) << "\n";
    };
    const host::RunScope inForce(context);
    context->application =
        map.mapFile.empty() ? buildFromSources(map) : loadMapDocument(map.mapFile, &err);
    const ShowWindows show = windowsEntry(err);
    return show ? show(context, err) : kFailureReported;
}

}  // namespace app
