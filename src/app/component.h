#pragma once
#include "host/command.h"
#include "host/ref.h"

namespace app {

// The tool's command, created as a host creates it: through the component library in lib/
// beside the program's bin/, by its programmatic identifier. Throws a host error when the
// library or the identifier cannot be found.
host::Ref<host::ICommand> createToolCommand();

}  // namespace app
