/*
 * Gathers the signals of a project, its layer tree and its layers into one delayed call of
 * changed_. Each signal only starts the pending_ timer, and the timer's timeout makes the call.
 */
#include "plugin/project_watch.h"

#include <qgslayertree.h>
#include <qgsmaplayer.h>
#include <qgsproject.h>
#include <qgsvectorlayer.h>

namespace plugin {

ProjectWatch::ProjectWatch(QgsProject& project, std::function<void()> changed)
    : changed_(std::move(changed)) {
    // Starting a running timer restarts it, so three signals before the event loop gets its turn
    // still give one call. Interval 0 means the next time the loop is free.
    pending_.setSingleShot(true);
    pending_.setInterval(0);
    connect(&pending_, &QTimer::timeout, this, [this] { changed_(); });
    const auto later = [this] { pending_.start(); };

    connect(&project, &QgsProject::readProject, this, later);
    connect(&project, &QgsProject::cleared, this, later);
    connect(&project, &QgsProject::layersAdded, this, [this](const QList<QgsMapLayer*>& layers) {
        for (QgsMapLayer* layer : layers) watchLayer(layer);
        pending_.start();
    });
    connect(&project, &QgsProject::layersRemoved, this, later);
    // The root stays the same object when the project is cleared or another one is read.
    QgsLayerTree* root = project.layerTreeRoot();
    connect(root, &QgsLayerTreeNode::addedChildren, this, later);
    connect(root, &QgsLayerTreeNode::removedChildren, this, later);
    // Layers already in the project send no layersAdded, so they are connected here; later ones
    // are connected by the handler above.
    for (QgsMapLayer* layer : project.mapLayers()) watchLayer(layer);
}

void ProjectWatch::watchLayer(QgsMapLayer* layer) {
    const auto later = [this] { pending_.start(); };
    connect(layer, &QgsMapLayer::isValidChanged, this, later);
    connect(layer, &QgsMapLayer::dataSourceChanged, this, later);
    // Only vector layers have fields to watch.
    if (auto* vector = qobject_cast<QgsVectorLayer*>(layer)) {
        connect(vector, &QgsVectorLayer::updatedFields, this, later);
    }
}

}  // namespace plugin
