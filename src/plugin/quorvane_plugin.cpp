#include "plugin/quorvane_plugin.h"

#include <qgisinterface.h>
#include <qgsmessagebar.h>
#include <qgsmessagelog.h>
#include <qgsproject.h>
#include <qgssettings.h>

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <exception>
#include <string>

#include "command/form1.h"
#include "forms/qt/guarded_call.h"
#include "forms/qt/picture_image.h"
#include "forms/qt/qt_runtime.h"
#include "forms/qt/text_conversion.h"
#include "host/component_loader.h"
#include "host/gdal/gdal_context.h"
#include "host/host_error.h"
#include "host/qgis/qgis_application.h"
#include "plugin/component_path.h"
#include "plugin/processing_provider.h"
#include "plugin/project_watch.h"
#include "plugin/status_progress.h"

namespace plugin {
namespace {

using forms::qt::guarded;
using forms::qt::toQt;

constexpr const char* kProgId = "Quorvane.clsQuorvane";

// The picture behind the command's bitmap handle: the host knows only the handle, and the
// component's one picture is the one its Form1 holds.
QIcon buttonIcon(host::ICommand& command) {
    const std::int32_t handle = command.Bitmap();
    const std::shared_ptr<forms::Picture>& held = Form1::instance().Picture1.Picture();
    if (handle == 0 || !held || held->Handle() != handle || held->Width() == 0) return {};
    return QIcon(QPixmap::fromImage(forms::qt::toImage(*held)));
}

}  // namespace

const QString QuorvanePlugin::kName = QStringLiteral("Quorvane");
const QString QuorvanePlugin::kDescription =
    QStringLiteral("Turns table rows or point features into two-point line shapefiles");
const QString QuorvanePlugin::kCategory = QStringLiteral("Plugins");
const QString QuorvanePlugin::kVersion = QStringLiteral(QUORVANE_VERSION);
const QString QuorvanePlugin::kIcon = QStringLiteral(":/quorvane/icon.png");

QuorvanePlugin::QuorvanePlugin(QgisInterface* iface)
    : QgisPlugin(kName, kDescription, kCategory, kVersion, QgisPlugin::UI), iface_(iface) {}

// QGIS deletes the plugin with its main window, after unload() (a plugin turned off and on again
// is a new object; the old one waits for the main window): the interface may be gone by then.
QuorvanePlugin::~QuorvanePlugin() { releaseTool(); }

void QuorvanePlugin::initGui() {
    active_ = true;
    context_ = std::make_shared<host::RunContext>();
    host::gdal::equipRunContext(*context_);
    context_->userInterface = std::make_shared<forms::qt::QtRuntime>(iface_->mainWindow());
    status_ = std::make_unique<StatusProgress>(*iface_);
    context_->progressObserver = [this](std::int64_t written) {
        status_->show(written, context_->recordsTotal);
    };
    // The algorithm is in the toolbox while the plugin is on; enabling the plugin also enables
    // the package that brings the algorithm to qgis_process (which reads this same profile).
    addProcessingProvider();
    QgsSettings().setValue(QStringLiteral("PythonPlugins/quorvane_processing"), true);
    if (!createCommand()) {
        releaseTool();
        return;
    }
    addAction();
    watch_ = std::make_unique<ProjectWatch>(*QgsProject::instance(), [this] { refreshEnabled(); });
    refreshEnabled();
}

void QuorvanePlugin::unload() {
    removeProcessingProvider();
    watch_.reset();
    if (action_) {
        iface_->removeToolBarIcon(action_);
        iface_->removePluginMenu(menu_, action_);
        delete action_;
        action_ = nullptr;
    }
    releaseTool();
}

void QuorvanePlugin::releaseTool() {
    if (!active_) return;
    active_ = false;
    // The command's end releases its dialog and every dataset the two hold, in its context;
    // the host goes after.
    {
        const host::RunScope inForce(context_);
        command_ = nullptr;
    }
    context_ = nullptr;
    status_.reset();
}

bool QuorvanePlugin::createCommand() {
    std::string failure;
    try {
        context_->application = host::qgis::newQgisApplication(*QgsProject::instance());
        command_ = host::CreateCommand(componentPath().string(), kProgId);
    } catch (const host::HostError& e) {
        failure = e.description() + " (" + std::to_string(e.number()) + ")";
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        const QString text = QStringLiteral("The tool is not available: ") + toQt(failure);
        QgsMessageLog::logMessage(text, kName, Qgis::MessageLevel::Critical);
        iface_->messageBar()->pushCritical(kName, text);
        return false;
    }
    guarded(iface_->mainWindow(), [this] { command_->OnCreate(context_); });
    return true;
}

void QuorvanePlugin::addAction() {
    action_ = new QAction(this);
    guarded(iface_->mainWindow(), [this] {
        action_->setObjectName(toQt(command_->Name()));
        action_->setText(toQt(command_->Caption()));
        action_->setToolTip(toQt(command_->Tooltip()));
        action_->setStatusTip(toQt(command_->Message()));
        action_->setIcon(buttonIcon(*command_));
        menu_ = toQt(command_->Category());
    });
    if (menu_.isEmpty()) menu_ = kName;
    connect(action_, &QAction::triggered, this, [this] { click(); });
    iface_->addToolBarIcon(action_);
    iface_->addPluginToMenu(menu_, action_);
}

void QuorvanePlugin::refreshEnabled() {
    // A change made while the command runs (the layer its run adds) waits for the run's end;
    // asking then could open a second report over the first.
    if (!command_ || !action_ || busy_) return;
    bool enabled = false;
    busy_ = true;
    guarded(iface_->mainWindow(), [&] { enabled = command_->Enabled(); });
    busy_ = false;
    action_->setEnabled(enabled);
}

void QuorvanePlugin::click() {
    if (!command_ || busy_) return;
    busy_ = true;
    context_->featuresWritten = 0;
    context_->recordsTotal = -1;
    status_->begin();
    guarded(iface_->mainWindow(), [this] { command_->OnClick(); });
    status_->end(context_->featuresWritten);
    busy_ = false;
    refreshEnabled();
}

}  // namespace plugin
