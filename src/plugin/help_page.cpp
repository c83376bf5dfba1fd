/*
 * Makes the help page's file URL from the installed copy when that is a regular file, else from
 * the source tree, without checking that the latter exists.
 */
#include "plugin/help_page.h"

#include <QUrl>
#include <filesystem>
#include <system_error>

#include "plugin/component_path.h"

namespace plugin {

QString helpPageUrl() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path installed =
        (pluginFolder() / QUORVANE_HELP_INSTALLED / "qgis-processing.md").lexically_normal();
    const fs::path page = fs::is_regular_file(installed, ec)
                              ? installed
                              : fs::path(QUORVANE_SOURCE_DIR) / "docs" / "qgis-processing.md";
    return QUrl::fromLocalFile(QString::fromStdString(page.string())).toString();
}

}  // namespace plugin
