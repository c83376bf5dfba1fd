#pragma once
#include <qgisplugin.h>

#include <QObject>
#include <QString>
#include <memory>

#include "host/command.h"
#include "host/ref.h"
#include "host/run_context.h"

class QAction;
class QgisInterface;

namespace plugin {

class ProjectWatch;
class StatusProgress;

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
    // The project as the application, the GDAL host's shapefile store, QGIS's main window for
    // the forms: what the command runs with, from initGui() until the tool is released.
    std::shared_ptr<host::RunContext> context_;
    host::Ref<host::ICommand> command_;
    QAction* action_ = nullptr;
    QString menu_;
    std::unique_ptr<ProjectWatch> watch_;
    std::unique_ptr<StatusProgress> status_;  // the run's progress in QGIS's status bar
    // Set from initGui() until the tool is released.
    bool active_ = false;
    // Set while the command is asked or clicked: a project change meanwhile waits for the end.
    bool busy_ = false;
};

}  // namespace plugin
