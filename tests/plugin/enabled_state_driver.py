"""In the real QGIS: the tool's action follows the command's Enabled as the project changes.
Each case changes the project one way (another project read, a layer moved in the layer tree or
removed, a layer's source repaired, the project cleared) and waits for the state it must give;
the cases alternate, so each one needs the plugin to have asked again. A project whose only
point layer is inside a group gives a disabled action: the command looks at the top level."""
import os
import shutil
import time

from qgis.core import QgsProject
from qgis.utils import iface

import example_project
from qgis_steps import Steps, check, example_path, work_path

SETTLE_S = 0.5  # how long a state that must not change is watched


def tool_action():
    return next((a for a in iface.pluginToolBar().actions()
                 if a.objectName() == "MelvraTools_Quorvane"), None)


def table_project(project):
    example_project.add(project, example_project.wells_table())


def grouped_project(project):
    layer = example_project.add(project, example_project.stations_layer())
    root = project.layerTreeRoot()
    node = root.findLayer(layer.id())
    root.insertGroup(0, "Survey").addChildNode(node.clone())
    root.removeChildNode(node)


def only_layer_in_group():
    root = QgsProject.instance().layerTreeRoot()
    check([n.name() for n in root.children()] == ["Survey"], "the project is not one group")
    check([l.name() for l in root.findLayers()] == ["stations"], "the group holds no stations")


def move_out_of_group():
    root = QgsProject.instance().layerTreeRoot()
    group = root.findGroup("Survey")
    node = group.findLayers()[0]
    root.insertChildNode(0, node.clone())
    group.removeChildNode(node)


def remove_stations():
    project = QgsProject.instance()
    project.removeMapLayers([l.id() for l in project.mapLayersByName("stations")])


def lost_copy():
    """A copy of the stations shapefile, to be lost and found again."""
    folder = work_path("lost")
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, "stations.shp")


def add_missing_layer():
    layer = example_project.stations_layer(lost_copy())
    check(not layer.isValid(), "a layer over a missing file is valid")
    QgsProject.instance().addMapLayer(layer)
    check(QgsProject.instance().layerTreeRoot().findLayer(layer.id()) is not None,
          "QGIS did not take the layer over a missing file")


def repair_missing_layer():
    for extension in ("shp", "shx", "dbf", "prj"):
        shutil.copy(example_path(f"stations.{extension}"), lost_copy()[:-3] + extension)
    layer = QgsProject.instance().mapLayersByName("stations")[0]
    layer.setDataSource(lost_copy(), "stations", "ogr")
    check(layer.isValid(), "the repaired layer is not valid")


def state(enabled):
    return lambda: (a := tool_action()) is not None and a.isEnabled() == enabled


def stays(enabled):
    since = []

    def condition():
        if not since:
            since.append(time.monotonic())
        return state(enabled)() and time.monotonic() - since[0] > SETTLE_S
    return condition


steps = Steps()
steps.then("a project with the wells table is read",
           lambda: example_project.save_and_open("table", table_project))
steps.wait("the action is enabled", state(True))
steps.then("a project whose only point layer is in a group is read",
           lambda: (example_project.save_and_open("grouped", grouped_project),
                    only_layer_in_group()))
steps.wait("the action is disabled", state(False))
steps.then("the point layer is moved out of the group", move_out_of_group)
steps.wait("the action is enabled", state(True))
steps.then("the point layer is removed", remove_stations)
steps.wait("the action is disabled", state(False))
steps.then("a point layer whose file is missing is added", add_missing_layer)
steps.wait("the action stays disabled", stays(False))
steps.then("the missing layer's file is found again", repair_missing_layer)
steps.wait("the action is enabled", state(True))
steps.then("the project is cleared", lambda: QgsProject.instance().clear())
steps.wait("the action is disabled", state(False))
steps.start()
