#include "app/component.h"

#include <filesystem>
#include <string>

#include "host/component_loader.h"

namespace app {

host::Ref<host::ICommand> createToolCommand() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string library = (exe.parent_path().parent_path() / "lib" / "Quorvane.so").string();
    return host::CreateCommand(library, "Quorvane.clsQuorvane");
}

}  // namespace app
