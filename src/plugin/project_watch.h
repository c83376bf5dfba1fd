#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

class QgsMapLayer;
class QgsProject;

namespace plugin {

// Calls `changed` once after each burst of changes that can change what the command finds in
// the project: another project read or the project cleared, nodes added to or removed from the
// layer tree, a layer's validity, source or fields changed. Called from the event loop, never
// from inside QGIS's own signal, so that the project is whole again when it runs.
class ProjectWatch : public QObject {
public:
    ProjectWatch(QgsProject& project, std::function<void()> changed);

private:
    void watchLayer(QgsMapLayer* layer);

    std::function<void()> changed_;
    QTimer pending_;
};

}  // namespace plugin
