#pragma once
#include <memory>
#include <string>

#include "host/command.h"

namespace host {

// The entry point a component library exports: hands out a new object for a programmatic
// identifier, or nothing for one it does not serve.
using ComponentFactory = std::shared_ptr<ICommand> (*)(const char* progId);
inline constexpr const char* kComponentFactorySymbol = "QuorvaneComponentCreate";

// Loads a component library (kept loaded for the life of the process) and creates the command
// registered under `progId`. Fails with a host error naming the library or the identifier.
Ref<ICommand> CreateCommand(const std::string& libraryPath, const std::string& progId);

}  // namespace host
