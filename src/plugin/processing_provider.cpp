/*
 * Puts the plugin's Processing provider into QGIS's registry and takes it out again.
 * addProcessingProvider() remembers the provider it added in added(), and
 * removeProcessingProvider() acts on that one only, so a provider of the same id from elsewhere
 * stays untouched. Repeated calls of either are harmless.
 */
#include "plugin/processing_provider.h"

#include <qgsapplication.h>
#include <qgsmessagelog.h>
#include <qgsprocessingregistry.h>

#include <QPointer>

#include "plugin/quorvane_plugin.h"
#include "plugin/records_to_lines.h"

namespace plugin {
namespace {

// The provider this library added; the registry owns it and may have deleted it.
QPointer<QgsProcessingProvider>& added() {
    // A QPointer turns null by itself when its object is deleted, so a provider the registry has
    // destroyed is never reached through it.
    static QPointer<QgsProcessingProvider> provider;
    return provider;
}

}  // namespace

QString ProcessingProvider::id() const { return QStringLiteral("quorvane"); }

QString ProcessingProvider::name() const { return QuorvanePlugin::kName; }

QString ProcessingProvider::longName() const {
    return QuorvanePlugin::kName + QStringLiteral(" ") + QuorvanePlugin::kVersion;
}

QIcon ProcessingProvider::icon() const { return QIcon(QuorvanePlugin::kIcon); }

QString ProcessingProvider::versionInfo() const { return QuorvanePlugin::kVersion; }

void ProcessingProvider::loadAlgorithms() { addAlgorithm(new RecordsToLines); }

bool addProcessingProvider() {
    QgsProcessingRegistry* registry = QgsApplication::processingRegistry();
    if (!registry) return false;
    // Must be the same text as ProcessingProvider::id() returns, or the check for an existing
    // provider misses ours.
    const QString id = QStringLiteral("quorvane");
    if (QgsProcessingProvider* there = registry->providerById(id)) {
        if (there == added()) return true;
        QgsMessageLog::logMessage(
            QStringLiteral(
                "Another Processing provider has the id \"quorvane\"; ours is not added"),
            QuorvanePlugin::kName, Qgis::MessageLevel::Warning);
        return false;
    }
    auto* provider = new ProcessingProvider;
    // The registry owns it from here, also when it refuses it (it deletes it then).
    if (!registry->addProvider(provider)) return false;
    // Remembered only after the registry has accepted it, since a refused provider is already
    // deleted.
    added() = provider;
    return true;
}

void removeProcessingProvider() {
    QgsProcessingRegistry* registry = QgsApplication::processingRegistry();
    QgsProcessingProvider* ours = added();
    if (!registry || !ours) return;
    // Removing it makes the registry delete it, so the pointer must not be used after this.
    if (registry->providerById(ours->id()) == ours) registry->removeProvider(ours);
    added() = nullptr;
}

}  // namespace plugin
