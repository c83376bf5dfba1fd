#include "app/component.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "host/component_loader.h"
#include "host/host_error.h"

namespace app {
namespace {

constexpr const char* kComponentFile = "Quorvane.so";
// Relative to the program's folder, the installed layout first.
constexpr const char* kComponentFolders[] = {QUORVANE_COMPONENT_INSTALLED,
                                             QUORVANE_COMPONENT_BUILD};

}  // namespace

std::filesystem::path privateModulePath(const std::string& file) {
    // The program's own file, links resolved: a link to it on the PATH leads to the real tree.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        host::raiseHost(host::err::kHostClassNotRegistered,
                        "Cannot tell where the program is, to find its module " + file +
                            ": /proc/self/exe: " + ec.message());
    }
    std::string looked;
    for (const char* relative : kComponentFolders) {
        const std::filesystem::path candidate =
            (exe.parent_path() / relative / file).lexically_normal();
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
        looked += (looked.empty() ? "" : ", ") + candidate.string();
    }
    host::raiseHost(host::err::kHostClassNotRegistered,
                    "The module " + file + " is not where the program expects it: " + looked);
}

host::Ref<host::ICommand> createToolCommand() {
    return host::CreateCommand(privateModulePath(kComponentFile).string(), "Quorvane.clsQuorvane");
}

}  // namespace app
