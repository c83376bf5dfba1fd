"""In the real QGIS: the tool's button is on the Plugins toolbar and enabled for the example
project; a click opens the dialog over the main window; the dialog is driven through its widgets
(wells table, the six coordinate fields, all records, the output named in the save dialog),
"Process" writes the shapefile and "Add Layer?" Yes adds it to the project. The output is read
back with GDAL's own programs."""
import ctypes
import json
import os
import subprocess

from qgis.PyQt.QtCore import QSize, Qt
from qgis.PyQt.QtTest import QTest
from qgis.PyQt.QtWidgets import (QComboBox, QDialog, QDialogButtonBox, QFileDialog, QLineEdit, QMessageBox,
                                 QPushButton, QRadioButton, QToolButton)
from qgis.core import QgsProject
from qgis.utils import iface

import example_project
from qgis_steps import Steps, check, child, log, visible, work_path

OUTPUT = work_path("out", "wells_lines.shp")
FIELDS = ["SX", "SY", "SZ", "EX", "EY", "EZ"]  # From X, Y, Z, then To X, Y, Z
main = iface.mainWindow()


def tool_action():
    return next((a for a in iface.pluginToolBar().actions()
                 if a.objectName() == "MelvraTools_Quorvane"), None)


def check_button(action):
    check(action.text() == "Quorvane", f"caption {action.text()!r}")
    check(action.toolTip() == "Quorvane v9", f"tooltip {action.toolTip()!r}")
    check(QSize(17, 17) in action.icon().availableSizes(),
          f"icon sizes {action.icon().availableSizes()}")
    button = iface.pluginToolBar().widgetForAction(action)
    check(isinstance(button, QToolButton) and button.isVisible() and button.isEnabled(),
          "the toolbar shows no enabled button for the action")
    menus = [a.menu() for a in iface.pluginMenu().actions() if a.menu() is not None]
    category = next((m for m in menus if m.title().replace("&", "") == "MelvraTools"), None)
    check(category is not None, "no MelvraTools menu under Plugins")
    check(action in category.actions(), "the action is not in Plugins > MelvraTools")
    os.makedirs(os.path.dirname(OUTPUT), exist_ok=True)
    QTest.mouseClick(button, Qt.LeftButton)  # returns when the dialog closes


def check_dialog(dialog):
    check(dialog.parentWidget() is main, "the dialog does not belong to QGIS's main window")
    check(dialog.isModal(), "the dialog is not modal")
    check(main.frameGeometry().contains(dialog.frameGeometry().center()),
          "the dialog is not over the main window")
    layers = child(dialog, QComboBox, "cmbLayers")
    entries = [layers.itemText(i) for i in range(layers.count())]
    check(entries == ["wells : Table", "stations : Shapefile"], f"input list {entries}")
    layers.setCurrentIndex(0)
    layers.activated[int].emit(0)


def pick_fields(dialog):
    for i, name in enumerate(FIELDS):
        box = child(dialog, QComboBox, f"cmbField({i})")
        index = box.findText(name)
        check(index >= 0, f"cmbField({i}) offers no {name}: "
              f"{[box.itemText(j) for j in range(box.count())]}")
        box.setCurrentIndex(index)
        box.activated[int].emit(index)
    QTest.mouseClick(child(dialog, QRadioButton, "optAllRecs"), Qt.LeftButton)
    # The click on the output box opens the save dialog; it returns when that closes.
    QTest.mouseClick(child(dialog, QLineEdit, "txtLine"), Qt.LeftButton)


def name_output(chooser):
    check(chooser.parentWidget() is visible(QDialog, "frmQuorvane"),
          "the save dialog does not belong to the tool's dialog")
    child(chooser, QLineEdit, "fileNameEdit").setText(OUTPUT)
    child(chooser, QDialogButtonBox, "buttonBox").button(QDialogButtonBox.Save).click()


def process(dialog):
    text = child(dialog, QLineEdit, "txtLine").text()
    check(text == OUTPUT, f"output box shows {text!r}")
    button = child(dialog, QPushButton, "cmdProcess")
    QTest.mouseClick(button, Qt.LeftButton)  # returns when the run ends


def answer(button):
    def act(box):
        check(box.parentWidget() is visible(QDialog, "frmQuorvane"),
              "the message box does not belong to the tool's dialog")
        box.button(button).click()
    return act


def process_enabled():
    dialog = visible(QDialog, "frmQuorvane")
    return dialog if dialog and child(dialog, QPushButton, "cmdProcess").isEnabled() else None


def read_back(path):
    """The shapefile as plain GDAL reads it: its summary and its features as GeoJSON."""
    summary = subprocess.run(["ogrinfo", "-ro", "-so", "-al", path], capture_output=True,
                             text=True, check=False)
    check(summary.returncode == 0, f"ogrinfo cannot read {path}: {summary.stderr}")
    features = subprocess.run(["ogr2ogr", "-f", "GeoJSON", "/vsistdout/", path],
                              capture_output=True, text=True, check=False)
    check(features.returncode == 0, f"ogr2ogr cannot read {path}: {features.stderr}")
    return summary.stdout, json.loads(features.stdout)["features"]


def check_output():
    check(visible(QDialog, "frmQuorvane") is None, "the dialog is still open")
    summary, features = read_back(OUTPUT)
    # Z goes into the attributes and Dist_3D; the shapes are plain two-point lines.
    check("Geometry: Line String" in summary, f"not a line shapefile:\n{summary}")
    check(len(features) == 5, f"{len(features)} lines")
    first = features[0]
    names = list(first["properties"])
    for name in ("WELL_ID", "Name", "Dist_2D", "Dist_3D", "From_X", "To_Z"):
        check(name in names, f"no field {name} in {names}")
    check(first["geometry"]["coordinates"] == [[512000.0, 5402000.0], [512030.0, 5402040.0]],
          f"first line {first['geometry']}")
    values = first["properties"]
    check(values["WELL_ID"] == 1 and values["From_Z"] == 312.5 and values["To_Z"] == 262.5,
          f"first record {values}")
    check(abs(values["Dist_2D"] - 50.0) < 1e-9 and abs(values["Dist_3D"] - 50.0 * 2**0.5) < 1e-6,
          f"first record's lengths {values}")

    added = [l for l in QgsProject.instance().mapLayers().values()
             if os.path.abspath(l.source().split("|")[0]) == OUTPUT]
    check(len(added) == 1 and added[0].isValid(), f"the output is not one valid layer: {added}")
    top = QgsProject.instance().layerTreeRoot().children()[0]
    check(top.layerId() == added[0].id(), "the new layer is not at the top of the layer tree")
    check(added[0].featureCount() == 5, f"the new layer shows {added[0].featureCount()} lines")


def check_gdal_messages():
    # A GDAL warning raised now still reaches GDAL's default handler (standard error): the
    # tool has put no handler of its own in place for the whole process.
    gdal = ctypes.CDLL("libgdal.so.32")  # the one QGIS has loaded
    probe = work_path("gdal_probe.txt")
    saved = os.dup(2)
    with open(probe, "w") as sink:
        os.dup2(sink.fileno(), 2)
        try:
            gdal.CPLError(2, 1, b"%s", b"quorvane probe")  # CE_Warning, CPLE_AppDefined
        finally:
            os.dup2(saved, 2)
            os.close(saved)
    with open(probe) as f:
        said = f.read()
    check("Warning 1: quorvane probe" in said, f"GDAL's default handler printed {said!r}")


example_project.save_and_open("example", example_project.example)
steps = Steps()
steps.wait("the tool's action is on the Plugins toolbar and enabled",
           lambda: (a := tool_action()) is not None and a.isEnabled() and a, check_button)
steps.wait("the dialog opens", lambda: visible(QDialog, "frmQuorvane"), check_dialog)
steps.wait("the wells table's fields are offered",
           lambda: (d := visible(QDialog, "frmQuorvane")) and
           child(d, QComboBox, "cmbField(0)").findText("SX") >= 0 and d, pick_fields)
steps.wait("the save dialog opens", lambda: visible(QFileDialog), name_output)
steps.wait("Process is enabled", process_enabled, process)
steps.wait("Add Layer? is asked", lambda: visible(QMessageBox, title="Add Layer?"),
           answer(QMessageBox.Yes))
steps.wait("Completed! is shown",
           lambda: (b := visible(QMessageBox)) and b.text() == "Completed!" and b,
           answer(QMessageBox.Ok))
steps.wait("the dialog closes", lambda: visible(QDialog, "frmQuorvane") is None)
steps.then("the output and the new layer are checked", check_output)
steps.then("GDAL's messages still go to its default handler", check_gdal_messages)
steps.start()
log(f"project {QgsProject.instance().fileName()}")
