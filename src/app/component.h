#pragma once
#include <filesystem>
#include <string>

#include "host/command.h"
#include "host/ref.h"

namespace app {

// Where a module of the program's own (the component, the windows) is: relative to the
// program, installed in the private folder <libdir>/quorvane, in the build tree in lib/ beside
// bin/. Throws a host error naming the places looked when it is in neither.
std::filesystem::path privateModulePath(const std::string& file);

// The tool's command, created as a host creates it: through the component library, by its
// programmatic identifier, from the private module Quorvane.so. Throws a host error naming the
// places looked when the library or the identifier cannot be found.
host::Ref<host::ICommand> createToolCommand();

}  // namespace app
