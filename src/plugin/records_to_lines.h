#pragma once
#include <qgsprocessingalgorithm.h>

namespace plugin {

// "Records to lines": the tool's run as a Processing algorithm, for the toolbox, batches, models
// and qgis_process. It plays the dialog with its parameters (plugin/tool_run.h), so the dialog's
// rules refuse what they refuse and the lines are those its run writes, into the sink QGIS gives.
// It runs in the main thread: it reads the layer as the dialog does, through the project's
// objects.
class RecordsToLines final : public QgsProcessingAlgorithm {
public:
    QString name() const override;
    QString displayName() const override;
    QString group() const override;
    QString groupId() const override;
    QString shortHelpString() const override;
    QString helpUrl() const override;
    QIcon icon() const override;
    Flags flags() const override;
    bool checkParameterValues(const QVariantMap& parameters, QgsProcessingContext& context,
                              QString* message = nullptr) const override;

protected:
    void initAlgorithm(const QVariantMap& configuration = QVariantMap()) override;
    QVariantMap processAlgorithm(const QVariantMap& parameters, QgsProcessingContext& context,
                                 QgsProcessingFeedback* feedback) override;
    QgsProcessingAlgorithm* createInstance() const override;
};

}  // namespace plugin
