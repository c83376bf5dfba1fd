/*
 * Opens a component library, looks up its factory by symbol name and asks it for a command. Each
 * of the three stages can fail, and all report the same error code with a different message.
 */
#include "host/component_loader.h"

#include <dlfcn.h>

#include "host/host_error.h"

namespace host {

Ref<ICommand> CreateCommand(const std::string& libraryPath, const std::string& progId) {
    // Never unloaded: objects it created may outlive any scope here.
    void* library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves the library's symbols at load, so an unresolved function fails here rather
    // than at its first call.
    if (!library) {
        raiseHost(err::kHostClassNotRegistered,
                  "Cannot load the component " + libraryPath + ": " + dlerror());
    }
    auto factory = reinterpret_cast<ComponentFactory>(dlsym(library, kComponentFactorySymbol));
    if (!factory) {
        raiseHost(err::kHostClassNotRegistered,
                  libraryPath + " exports no " + kComponentFactorySymbol);
    }
    std::shared_ptr<ICommand> command = factory(progId.c_str());
    if (!command) {
        raiseHost(err::kHostClassNotRegistered,
                  "Class not registered: " + progId + " (in " + libraryPath + ")");
    }
    return command;
}

}  // namespace host
