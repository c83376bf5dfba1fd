#pragma once
#include <ostream>

#include "host/map.h"
#include "host/ref.h"

namespace app {

// Plays the host application in real windows: `app` becomes the running application, the command
// is created through the component factory and put on the host window's toolbar, and each click
// of it opens the dialog in a modal window. Returns 0 once the host window is closed; a failure
// before it opens (no display, no component, a build without windows) goes to `err`, status 1.
int runGui(const host::Ref<host::IApplication>& app, std::ostream& err);

}  // namespace app
