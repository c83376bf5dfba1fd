#pragma once
#include <filesystem>

namespace plugin {

// Where the component library is, found from this plugin library's own file: installed, in the
// private folder <libdir>/quorvane (from <libdir>/qgis/plugins: ../../quorvane); in the build
// tree, in lib/, two levels above lib/qgis/plugins. Fails with a host error naming the places
// it looked.
std::filesystem::path componentPath();

// The folder of this plugin library's own file (the installed one behind a link).
std::filesystem::path pluginFolder();

}  // namespace plugin
