"""Not a test: run by scripts/qgis-screenshot. Opens the example project, clicks the tool's
button, fills the dialog in as a user would (the wells table, its six coordinate fields, all
records, an output name) and saves a picture of QGIS's main window with the dialog over it to
$QUORVANE_SCREENSHOT; then cancels the dialog."""
import os

from qgis.PyQt.QtGui import QGuiApplication
from qgis.PyQt.QtWidgets import QFileDialog, QMessageBox, QPushButton
from qgis.utils import iface

import example_project
import tool_dialog as tool
from qgis_steps import Steps, check, child, visible, work_path

main = iface.mainWindow()


def open_dialog(button):
    main.setGeometry(0, 0, 1280, 800)
    iface.mapCanvas().zoomToFullExtent()
    os.makedirs(work_path("out"), exist_ok=True)
    tool.click(button)


def grab(form):
    # The screen as drawn, so that the dialog shows over the main window; cut to the window.
    screen = QGuiApplication.primaryScreen().grabWindow(0)
    path = os.environ["QUORVANE_SCREENSHOT"]
    check(screen.copy(main.frameGeometry()).save(path, "PNG"), f"cannot write {path}")
    tool.click(child(form, QPushButton, "cmdCancel"))


example_project.save_and_open("example", example_project.example)
steps = Steps()
steps.wait("the tool's button is enabled", tool.enabled_button, open_dialog)
steps.wait("the dialog opens", tool.dialog,
           lambda form: tool.pick(form, "cmbLayers", "wells : Table"))
steps.wait("the wells table's fields are offered", lambda: tool.offers("cmbField(0)", "SX"),
           lambda form: tool.fill_in(form, ["SX", "SY", "SZ", "EX", "EY", "EZ"]))
steps.wait("the save dialog opens", lambda: visible(QFileDialog),
           tool.choose(work_path("out", "wells_lines.shp")))
steps.wait("the dialog is filled in", tool.process_enabled, grab)
steps.wait("Exit now? is asked", lambda: visible(QMessageBox, title="Quit?"),
           tool.answer(QMessageBox.Yes))
steps.wait("the dialog closes", lambda: tool.dialog() is None)
steps.start()
