#pragma once
#include <QString>

namespace plugin {

// The page on the Processing algorithm, as a file URL: installed beside the package's other
// documentation, else in the source tree the plugin was built from.
QString helpPageUrl();

}  // namespace plugin
