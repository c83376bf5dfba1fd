// The component's exported entry point: the host asks it for the command by its programmatic
// identifier.
#include <cstring>
#include <memory>

#include "command/cls_quorvane.h"
#include "host/component_loader.h"

extern "C" __attribute__((visibility("default"))) std::shared_ptr<host::ICommand>
QuorvaneComponentCreate(const char* progId) {
    if (progId && std::strcmp(progId, "Quorvane.clsQuorvane") == 0)
        return std::make_shared<clsQuorvane>();
    return nullptr;
}
