/*
 * Keeps one process-wide reference to the running application, which SetRunningApplication
 * replaces and AppRef returns, raising kHostClassNotRegistered while it is null.
 */
#include "host/map.h"

namespace host {
namespace {
Ref<IApplication>& runningApplication() {
    static Ref<IApplication> app;
    return app;
}
}  // namespace

Ref<IApplication> AppRef() {
    if (!runningApplication()) {
        raiseHost(err::kHostClassNotRegistered,
                  "AppRef: no host application is running in this process");
    }
    return runningApplication();
}

void SetRunningApplication(const Ref<IApplication>& app) { runningApplication() = app; }

}  // namespace host
