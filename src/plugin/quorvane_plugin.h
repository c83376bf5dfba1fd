#pragma once
#include <qgisplugin.h>

#include <QObject>
#include <QString>
#include <memory>

#include "host/command.h"
#include "host/map.h"
#include "host/ref.h"

class QAction;
class QgisInterface;

namespace plugin {

class ProjectWatch;

// The tool in QGIS: the command, created through the component library over the current
// project, behind one action on the Plugins toolbar and in the Plugins menu. The action follows
// the command's Enabled whenever the project changes; a click runs OnClick, whose windows belong
// to QGIS's main window. unload() releases the command with its dialog and every dataset they
// hold, so that nothing of the tool outlives it.
class QuorvanePlugin : public QObject, public QgisPlugin {
public:
    explicit QuorvanePlugin(QgisInterface* iface);
    ~QuorvanePlugin() override;

    void initGui() override;
    void unload() override;

    static const QString kName, kDescription, kCategory, kVersion;
    // The picture the plugin manager shows: the button picture, as a resource of the plugin.
    static const QString kIcon;

private:
    bool createCommand();
    void addAction();
    void releaseTool();
    void refreshEnabled();
    void click();

    QgisInterface* iface_;
    host::Ref<host::IApplication> app_;
    host::Ref<host::ICommand> command_;
    QAction* action_ = nullptr;
    QString menu_;
    std::unique_ptr<ProjectWatch> watch_;
    // Set from initGui() until the tool is released: the process-wide pieces (running
    // application, forms runtime, main window) are this plugin's to undo only then.
    bool active_ = false;
    // Set while the command is asked or clicked: a project change meanwhile waits for the end.
    bool busy_ = false;
};

}  // namespace plugin
