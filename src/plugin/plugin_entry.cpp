// The functions QGIS looks up in a C++ plugin library; the only symbols the library exports.
#include <qgis.h>
#include <qgisplugin.h>

#include "plugin/processing_provider.h"
#include "plugin/quorvane_plugin.h"

using plugin::QuorvanePlugin;

QGISEXTERN QgisPlugin* classFactory(QgisInterface* iface) { return new QuorvanePlugin(iface); }

QGISEXTERN const QString* name() { return &QuorvanePlugin::kName; }

QGISEXTERN const QString* description() { return &QuorvanePlugin::kDescription; }

QGISEXTERN const QString* category() { return &QuorvanePlugin::kCategory; }

QGISEXTERN const QString* version() { return &QuorvanePlugin::kVersion; }

QGISEXTERN int type() { return QgisPlugin::UI; }

QGISEXTERN const QString* icon() { return &QuorvanePlugin::kIcon; }

QGISEXTERN void unload(QgisPlugin* instance) { delete instance; }

// For the small Python package that brings the algorithm to qgis_process, which loads Python
// plugins only: it loads this library and calls these. True when the provider is registered.
QGISEXTERN bool quorvane_processing_add() { return plugin::addProcessingProvider(); }

QGISEXTERN void quorvane_processing_remove() { plugin::removeProcessingProvider(); }
