"""In the real QGIS: what the user sees of a layer is what the tool writes. Two layers of one name
are two entries of the input list, in the layer tree's order, and each entry picked writes its
own layer; a layer in edit mode, with no change and with a change not yet saved, writes what QGIS
shows and stays as it was (in edit mode, its change unsaved). Each output is read back with
GDAL's own programs."""
import json
import os
import subprocess

from qgis.PyQt.QtWidgets import QComboBox, QFileDialog, QMessageBox, QPushButton
from qgis.core import QgsProject

import example_project
import tool_dialog as tool
from qgis_steps import Steps, check, child, example_path, log, visible, work_path

FIELDS = ["[Shape]", "[Shape]", "[None]", "TX", "TY", "[None]"]
ENTRY = "stations : Shapefile"


def stations():
    return [l for l in QgsProject.instance().mapLayers().values() if l.name() == "stations"]


def two_of_one_name(project):
    """The example's stations, and a copy of them named the same that holds only B1."""
    example_project.example(project)
    copy = work_path("copy", "stations.shp")
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    done = subprocess.run(["ogr2ogr", "-where", "STATION = 'B1'", copy,
                           example_path("stations.shp")],
                          capture_output=True, text=True, check=False)
    check(done.returncode == 0, f"ogr2ogr cannot copy the stations: {done.stderr}")
    example_project.add(project, example_project.stations_layer(copy))


def shown_by_twin(position):
    """The stations the layer at `position` among the two shows: the input list follows the
    layer tree, where a layer added last is at the top."""
    root = QgsProject.instance().layerTreeRoot()
    twins = [n.layer() for n in root.findLayers() if n.layer().name() == "stations"]
    check(len(twins) == 2, f"{len(twins)} layers named stations")
    shown = [sorted(f["STATION"] for f in twin.getFeatures()) for twin in twins]
    check(shown[0] != shown[1], f"the two show the same stations: {shown[0]}")
    return shown[position]


def edit(changed):
    """Puts the stations in edit mode; with `changed`, A1 is renamed A9 without saving."""
    def act():
        (layer,) = stations()
        check(layer.startEditing(), "the stations cannot be edited")
        if changed:
            first = next(f for f in layer.getFeatures() if f["STATION"] == "A1")
            index = layer.fields().indexOf("STATION")
            check(layer.changeAttributeValue(first.id(), index, "A9"), "A1 cannot be renamed")
    return act


def still_edited(changed):
    def act():
        (layer,) = stations()
        check(layer.isEditable(), "the stations left edit mode")
        check(layer.isModified() == changed, f"modified is {layer.isModified()}")
        layer.rollBack()
        names = sorted(f["STATION"] for f in layer.getFeatures())
        check(names == ["A1", "A2", "A3", "B1"], f"the file holds {names} after the run")
    return act


def pick_entry(position):
    def act(form):
        box = child(form, QComboBox, "cmbLayers")
        listed = tool.entries(box)
        at = [i for i, entry in enumerate(listed) if entry == ENTRY]
        check(position < len(at), f"no entry {position} {ENTRY!r} in {listed}")
        index = at[position]
        box.setCurrentIndex(index)
        box.activated[int].emit(index)
    return act


def written(path, shown):
    """Checks the output holds the stations shown(), the names of what the layer shows."""
    def act():
        expected = shown()
        check(tool.dialog() is None, "the dialog is still open")
        done = subprocess.run(["ogr2ogr", "-f", "GeoJSON", "/vsistdout/", path],
                              capture_output=True, text=True, check=False)
        check(done.returncode == 0, f"ogr2ogr cannot read {path}: {done.stderr}")
        names = sorted(f["properties"]["STATION"] for f in json.loads(done.stdout)["features"])
        check(names == expected, f"{path} holds {names}, not {expected}")
    return act


def run(steps, name, position, shown):
    output = work_path("out", f"{name}.shp")
    os.makedirs(os.path.dirname(output), exist_ok=True)
    steps.wait(f"{name}: a click opens the dialog", tool.enabled_button, tool.click)
    steps.wait("the dialog opens", tool.dialog, pick_entry(position))
    steps.wait("the fields are offered", lambda: tool.offers("cmbField(3)", "TX"),
               lambda form: tool.fill_in(form, FIELDS))
    steps.wait("the save dialog opens", lambda: visible(QFileDialog), tool.choose(output))
    steps.wait("Process is enabled", tool.process_enabled,
               lambda form: tool.click(child(form, QPushButton, "cmdProcess")))
    steps.wait("Add Layer? is asked", lambda: visible(QMessageBox, title="Add Layer?"),
               tool.answer(QMessageBox.No))
    steps.wait("the dialog closes", lambda: tool.dialog() is None)
    steps.then("the lines are those of the layer QGIS shows", written(output, shown))


steps = Steps()
steps.then("a project with two layers named stations",
           lambda: example_project.save_and_open("twins", two_of_one_name))
run(steps, "second_of_two", 1, lambda: shown_by_twin(1))
run(steps, "first_of_two", 0, lambda: shown_by_twin(0))
steps.then("the example project", lambda: example_project.save_and_open("example",
                                                                        example_project.example))
steps.then("the stations in edit mode, nothing changed", edit(False))
run(steps, "editing", 0, lambda: ["A1", "A2", "A3", "B1"])
steps.then("the stations are still in edit mode", still_edited(False))
steps.then("A1 renamed A9, not saved", edit(True))
run(steps, "edited", 0, lambda: ["A2", "A3", "A9", "B1"])
steps.then("the rename is still unsaved", still_edited(True))
steps.start()
log("layer states")
