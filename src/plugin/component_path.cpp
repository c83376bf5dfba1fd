/*
 * Finds the component library starting from the file that holds this code. pluginFile() asks the
 * dynamic loader for that file, pluginFolder() takes its folder, and componentPath() tries each
 * relative folder below it and returns the first candidate that is a regular file. Nothing is
 * cached, so each call looks at the disk again.
 */
#include "plugin/component_path.h"

#include <dlfcn.h>

#include <string>
#include <system_error>

#include "host/host_error.h"

namespace plugin {
namespace {

constexpr const char* kComponentFile = "Quorvane.so";
// Relative to the plugin's folder, the installed layout first.
constexpr const char* kComponentFolders[] = {QUORVANE_COMPONENT_INSTALLED,
                                             QUORVANE_COMPONENT_BUILD};

std::filesystem::path pluginFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&pluginFile), &info) == 0 || !info.dli_fname) {
        host::raiseHost(host::err::kHostClassNotRegistered,
                        "Cannot tell which file the Quorvane plugin was loaded from");
    }
    // A link to the plugin (in a profile's plugin folder, say) leads to the installed one.
    std::error_code ec;
    std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ec);
    // canonical() fails when the path cannot be resolved; the loader's own path then serves, with
    // its links left in.
    return ec ? std::filesystem::path(info.dli_fname) : file;
}

}  // namespace

std::filesystem::path pluginFolder() { return pluginFile().parent_path(); }

std::filesystem::path componentPath() {
    const std::filesystem::path folder = pluginFolder();
    std::string looked;
    for (const char* relative : kComponentFolders) {
        const std::filesystem::path candidate =
            (folder / relative / kComponentFile).lexically_normal();
        // With the error code, a place that cannot be checked counts as not found and the next one
        // is tried, instead of an exception ending the search.
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
        looked += (looked.empty() ? "" : ", ") + candidate.string();
    }
    host::raiseHost(host::err::kHostClassNotRegistered,
                    "The component " + std::string(kComponentFile) + " is not where the plugin " +
                        "expects it: " + looked);
}

}  // namespace plugin
