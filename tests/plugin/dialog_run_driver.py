"""In the real QGIS: the tool's button is on the Plugins toolbar and in the Plugins menu, enabled
for the example project; each click opens the dialog over the main window, modal; the dialog is
driven through its widgets (input, the six coordinate sources, all records, the output named in
the save dialog), "Process" writes the shapefile and "Add Layer?" Yes adds it at the top of the
project. One run per case, in one QGIS session; each output is read back with GDAL's own
programs. A later case first names the output before it, now a layer: refused, and Cancel in the
save dialog that comes back leaves the output box as it was. Last, a GDAL warning must still
reach GDAL's default handler."""
import ctypes
import json
import os
import subprocess

from qgis.PyQt.QtCore import QSize
from qgis.PyQt.QtGui import QImage
from qgis.PyQt.QtWidgets import (QComboBox, QFileDialog, QLineEdit, QMessageBox, QPushButton,
                                 QToolButton)
from qgis.core import QgsProject
from qgis.utils import iface

import example_project
import tool_dialog as tool
from qgis_steps import Steps, check, child, log, visible, work_path

main = iface.mainWindow()
PLUGIN_ICON = ":/quorvane/icon.png"

CASES = [
    dict(name="wells table, with Z",
         entry="wells : Table", fields=["SX", "SY", "SZ", "EX", "EY", "EZ"],
         output=work_path("out", "wells_lines.shp"), count=5,
         first_line=[[512000.0, 5402000.0], [512030.0, 5402040.0]],
         first_values=dict(WELL_ID=1, Name="North Bore", From_Z=312.5, To_Z=262.5,
                           Dist_2D=50.0, Dist_3D=50.0 * 2 ** 0.5),
         fields_out=["WELL_ID", "Name", "Dist_2D", "Dist_3D", "From_X", "To_Z"],
         prj=None),
    dict(name="stations layer, from the points",
         entry="stations : Shapefile", fields=["[Shape]", "[Shape]", "[None]", "TX", "TY", "[None]"],
         output=work_path("out", "stations_lines.shp"), count=4,
         first_line=[[512100.0, 5401500.0], [512400.0, 5401900.0]],
         first_values=dict(STATION="A1", From_X=512100.0, To_Y=5401900.0, Dist_2D=500.0),
         fields_out=["STATION", "TX", "Dist_2D", "From_X", "To_Y"],
         prj="WGS_1984_UTM_Zone_33N"),
]


def check_button(button):
    found = tool.action()
    check(found.text() == "Quorvane", f"caption {found.text()!r}")
    check(found.toolTip() == "Quorvane v9", f"tooltip {found.toolTip()!r}")
    check(QSize(17, 17) in found.icon().availableSizes(),
          f"icon sizes {found.icon().availableSizes()}")
    # The plugin manager's picture (the plugin's icon() entry point) is the same picture.
    listed = QImage(PLUGIN_ICON).convertToFormat(QImage.Format_RGB32)
    shown = found.icon().pixmap(17, 17).toImage().convertToFormat(QImage.Format_RGB32)
    check(not listed.isNull() and listed == shown, f"{PLUGIN_ICON} is not the button's picture")
    check(isinstance(button, QToolButton) and button.isVisible(), "no button on the toolbar")
    menus = [a.menu() for a in iface.pluginMenu().actions() if a.menu() is not None]
    category = next((m for m in menus if m.title().replace("&", "") == "MelvraTools"), None)
    check(category is not None, "no MelvraTools menu under Plugins")
    check(found in category.actions(), "the action is not in Plugins > MelvraTools")


def open_dialog(button):
    os.makedirs(work_path("out"), exist_ok=True)
    tool.click(button)  # returns when the dialog closes


def check_dialog(case):
    def act(form):
        check(form.parentWidget() is main, "the dialog does not belong to QGIS's main window")
        check(form.isModal(), "the dialog is not modal")
        check(main.frameGeometry().contains(form.frameGeometry().center()),
              "the dialog is not over the main window")
        layers = tool.entries(child(form, QComboBox, "cmbLayers"))
        check(case["entry"] in layers, f"input list {layers}")
        tool.pick(form, "cmbLayers", case["entry"])
    return act


def process(case):
    def act(form):
        shown = child(form, QLineEdit, "txtLine").text()
        check(shown == case["output"], f"output box shows {shown!r}")
        tool.click(child(form, QPushButton, "cmdProcess"))  # returns when the run ends
    return act


def output_box_kept(form):
    box = visible(QMessageBox)
    check(box is None, f"after Cancel: {box and box.windowTitle()!r} {box and box.text()!r}")
    shown = child(form, QLineEdit, "txtLine").text()
    check(shown == "", f"output box shows {shown!r}")


def read_back(path):
    """The shapefile as plain GDAL reads it: its summary and its features as GeoJSON."""
    summary = subprocess.run(["ogrinfo", "-ro", "-so", "-al", path], capture_output=True,
                             text=True, check=False)
    check(summary.returncode == 0, f"ogrinfo cannot read {path}: {summary.stderr}")
    features = subprocess.run(["ogr2ogr", "-f", "GeoJSON", "/vsistdout/", path],
                              capture_output=True, text=True, check=False)
    check(features.returncode == 0, f"ogr2ogr cannot read {path}: {features.stderr}")
    return summary.stdout, json.loads(features.stdout)["features"]


def check_output(case):
    def act():
        path = case["output"]
        check(tool.dialog() is None, "the dialog is still open")
        summary, features = read_back(path)
        # Z goes into the attributes and Dist_3D; the shapes are plain two-point lines.
        check("Geometry: Line String" in summary, f"not a line shapefile:\n{summary}")
        check(len(features) == case["count"], f"{len(features)} lines")
        first = features[0]
        check(first["geometry"]["coordinates"] == case["first_line"], f"first {first}")
        values = first["properties"]
        for name in case["fields_out"]:
            check(name in values, f"no field {name} in {list(values)}")
        for name, expected in case["first_values"].items():
            got = values[name]
            close = abs(got - expected) < 1e-6 if isinstance(expected, float) else got == expected
            check(close, f"first record's {name} is {got!r}, not {expected!r}")
        prj = path[:-4] + ".prj"
        if case["prj"]:
            check(os.path.exists(prj) and case["prj"] in open(prj).read(), f"{prj} is not UTM 33N")

        project = QgsProject.instance()
        added = [l for l in project.mapLayers().values()
                 if os.path.abspath(l.source().split("|")[0]) == path]
        check(len(added) == 1 and added[0].isValid(), f"{path} is not one valid layer: {added}")
        top = project.layerTreeRoot().children()[0]
        check(top.layerId() == added[0].id(), "the new layer is not at the top of the layer tree")
        check(added[0].featureCount() == case["count"],
              f"the new layer shows {added[0].featureCount()} lines")
    return act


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
steps.wait("the tool's action is on the Plugins toolbar and menu, enabled", tool.enabled_button,
           check_button)
for i, case in enumerate(CASES):
    steps.wait(f"{case['name']}: a click opens the dialog", tool.enabled_button, open_dialog)
    steps.wait("the dialog is over the main window", tool.dialog, check_dialog(case))
    steps.wait("the input's fields are offered", lambda c=case: tool.offers("cmbField(3)",
               c["fields"][3]), lambda form, c=case: tool.fill_in(form, c["fields"]))
    if i > 0:
        # The output of the run before is a layer of the project now: refused, and a Cancel in
        # the chooser that comes back ends the choice with the output box as it was.
        steps.wait("the save dialog opens", lambda: visible(QFileDialog),
                   tool.choose(CASES[i - 1]["output"]))
        steps.wait("a name the project shows is refused",
                   lambda: visible(QMessageBox, title="Error"), tool.answer(QMessageBox.Ok))
        steps.wait("the save dialog comes back", lambda: visible(QFileDialog), tool.cancel)
        steps.wait("Cancel there ends the choice",
                   lambda: not visible(QFileDialog) and tool.dialog(), output_box_kept)
        steps.wait("the output box is clicked again", tool.dialog,
                   lambda form: tool.click(child(form, QLineEdit, "txtLine")))
    steps.wait("the save dialog opens", lambda: visible(QFileDialog), tool.choose(case["output"]))
    steps.wait("Process is enabled", tool.process_enabled, process(case))
    steps.wait("Add Layer? is asked", lambda: visible(QMessageBox, title="Add Layer?"),
               tool.answer(QMessageBox.Yes))
    steps.wait("Completed! is shown",
               lambda: (b := visible(QMessageBox)) and b.text() == "Completed!" and b,
               tool.answer(QMessageBox.Ok))
    steps.wait("the dialog closes", lambda: tool.dialog() is None)
    steps.then("the output and the new layer are checked", check_output(case))
steps.then("GDAL's messages still go to its default handler", check_gdal_messages)
steps.start()
log(f"project {QgsProject.instance().fileName()}")
