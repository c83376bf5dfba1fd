#pragma once
#include "host/command.h"
#include "host/ref.h"

namespace app {

// The tool's command, created as a host creates it: through the component library, by its
// programmatic identifier. The library is looked for relative to the program: installed, in the
// private folder <libdir>/quorvane; in the build tree, in lib/ beside bin/. Throws a host error
// naming the places looked when the library or the identifier cannot be found.
host::Ref<host::ICommand> createToolCommand();

}  // namespace app
