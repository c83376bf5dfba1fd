"""In the real QGIS: a run that fails shows the error report in the tool's error viewer, which
belongs to the dialog like its message boxes do; after it the dialog still cancels cleanly and
QGIS quits. The failure: an output named in a folder that does not exist. Then a layer whose file
is gone keeps the dialog from opening: the report names the layer, its file and what to do."""
import os

from qgis.PyQt.QtWidgets import (QDialog, QDialogButtonBox, QFileDialog, QMessageBox,
                                 QPlainTextEdit, QPushButton)
from qgis.core import QgsProject, QgsVectorLayer
from qgis.utils import iface

import example_project
import tool_dialog as tool
from qgis_steps import Steps, check, child, log, visible, work_path

OUTPUT = work_path("no such folder", "wells_lines.shp")
LOST = work_path("lost", "stations.shp")


def report_saying(*parts, owner=tool.dialog):
    """Checks the error viewer, owned by owner(), shows every part in order, then closes it."""
    def act(viewer):
        check(viewer.parentWidget() is owner(), "the error viewer has the wrong owner")
        check(viewer.isModal(), "the error viewer is not modal")
        text = child(viewer, QPlainTextEdit, "reportText").toPlainText()
        log(f"the report:\n{text}")
        at = 0
        for part in parts:
            found = text.find(part, at)
            check(found >= 0, f"the report does not say {part!r} (in order)")
            at = found + len(part)
        buttons = viewer.findChild(QDialogButtonBox)
        check(buttons is not None, "the error viewer has no Close button")
        buttons.button(QDialogButtonBox.Close).click()
    return act


def add_lost_layer():
    layer = QgsVectorLayer(LOST, "lost stations", "ogr")
    check(not layer.isValid(), "a layer over a missing file is valid")
    QgsProject.instance().addMapLayer(layer)


def cancel():
    form = tool.dialog()
    if form is not None:
        tool.click(child(form, QPushButton, "cmdCancel"))


example_project.save_and_open("example", example_project.example)
steps = Steps()
steps.wait("a click opens the dialog", tool.enabled_button, tool.click)
steps.wait("the dialog opens", tool.dialog,
           lambda form: tool.pick(form, "cmbLayers", "wells : Table"))
steps.wait("the wells table's fields are offered", lambda: tool.offers("cmbField(0)", "SX"),
           lambda form: tool.fill_in(form, ["SX", "SY", "SZ", "EX", "EY", "EZ"]))
steps.wait("the save dialog opens", lambda: visible(QFileDialog), tool.choose(OUTPUT))
steps.wait("Process is enabled", tool.process_enabled,
           lambda form: tool.click(child(form, QPushButton, "cmdProcess")))
steps.wait("the error viewer shows the report", lambda: visible(QDialog, "reportViewer"),
           report_saying("cmdProcess_Click"))
steps.wait("the error viewer closes", lambda: visible(QDialog, "reportViewer") is None)
steps.then("nothing was written", lambda: check(not os.path.exists(OUTPUT), f"{OUTPUT} exists"))
steps.then("the dialog is cancelled", cancel)
steps.wait("Exit now? is asked", lambda: visible(QMessageBox, title="Quit?"),
           tool.answer(QMessageBox.Yes))
steps.wait("the dialog closes", lambda: tool.dialog() is None)
steps.then("a layer whose file is gone is added", add_lost_layer)
steps.wait("a click shows a report instead of the dialog", tool.enabled_button, tool.click)
steps.wait("the report names the layer, its file and what to do",
           lambda: visible(QDialog, "reportViewer"),
           report_saying("form_load", "LoadTheInputLayersTable",
                         "Object variable or With block variable not set (IFeatureClass)",
                         f'The layer "lost stations" is unavailable: its data could not be '
                         f"opened from {LOST}. Repair its source or remove it from the map.",
                         owner=lambda: iface.mainWindow()))
steps.wait("the error viewer closes", lambda: visible(QDialog, "reportViewer") is None)
steps.then("the dialog did not open", lambda: check(tool.dialog() is None, "the dialog is open"))
# QGIS 3.22, with no plugin at all, now and then crashes when it quits with a layer over a
# missing file in the project.
steps.then("the project is cleared", lambda: QgsProject.instance().clear())
steps.start()
