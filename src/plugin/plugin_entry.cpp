// The functions QGIS looks up in a C++ plugin library; the only symbols the library exports.
#include <qgis.h>
#include <qgisplugin.h>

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
