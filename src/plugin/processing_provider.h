#pragma once
#include <qgsprocessingprovider.h>

namespace plugin {

// The provider "quorvane" with its one algorithm, "Records to lines".
class ProcessingProvider final : public QgsProcessingProvider {
public:
    QString id() const override;
    QString name() const override;
    QString longName() const override;
    QIcon icon() const override;
    QString versionInfo() const override;

protected:
    void loadAlgorithms() override;
};

// Adds the provider to QGIS's processing registry, once: true when it is there afterwards as
// ours. A provider of the same id that is not ours is left alone, and the failure logged.
bool addProcessingProvider();
// Removes the provider this library added, if it is still in the registry; nothing else.
void removeProcessingProvider();

}  // namespace plugin
