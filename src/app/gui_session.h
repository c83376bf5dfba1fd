#pragma once
#include <ostream>

#include "app/command_line.h"

namespace app {

// Plays the host application in real windows: the map (a document or data files; notices while
// it is read go to `err`) becomes the running application, the command is created through the
// component factory and put on the host window's toolbar, and each click of it opens the dialog
// in a modal window. Returns 0 once the host window is closed; a failure before it opens (no
// display, no component, a build without windows) goes to `err`, status 1. A map that cannot be
// read throws as the session's readers do.
int runGui(const MapOptions& map, std::ostream& err);

}  // namespace app
