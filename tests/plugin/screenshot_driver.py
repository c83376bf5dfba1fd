"""Not a test: run by scripts/qgis-screenshot. Opens the example project, clicks the tool's
button, fills the dialog as a user would (the wells table, its six coordinate fields, all
records, an output name) and saves a picture of QGIS's main window with the dialog over it to
$QUORVANE_SCREENSHOT; then cancels the dialog."""
import os

from qgis.PyQt.QtCore import Qt
from qgis.PyQt.QtGui import QGuiApplication
from qgis.PyQt.QtTest import QTest
from qgis.PyQt.QtWidgets import (QComboBox, QDialog, QDialogButtonBox, QFileDialog, QLineEdit,
                                 QMessageBox, QPushButton, QRadioButton)
from qgis.utils import iface

import example_project
from qgis_steps import Steps, check, child, visible, work_path

FIELDS = ["SX", "SY", "SZ", "EX", "EY", "EZ"]
main = iface.mainWindow()


def tool_button():
    action = next((a for a in iface.pluginToolBar().actions()
                   if a.objectName() == "MelvraTools_Quorvane"), None)
    return action is not None and action.isEnabled() and \
        iface.pluginToolBar().widgetForAction(action)


def click(button):
    main.setGeometry(0, 0, 1280, 800)
    iface.mapCanvas().zoomToFullExtent()
    QTest.mouseClick(button, Qt.LeftButton)


def fill(dialog):
    layers = child(dialog, QComboBox, "cmbLayers")
    layers.activated[int].emit(0)
    for i, name in enumerate(FIELDS):
        box = child(dialog, QComboBox, f"cmbField({i})")
        box.setCurrentIndex(box.findText(name))
        box.activated[int].emit(box.findText(name))
    QTest.mouseClick(child(dialog, QRadioButton, "optAllRecs"), Qt.LeftButton)
    QTest.mouseClick(child(dialog, QLineEdit, "txtLine"), Qt.LeftButton)


def name_output(chooser):
    os.makedirs(work_path("out"), exist_ok=True)
    child(chooser, QLineEdit, "fileNameEdit").setText(work_path("out", "wells_lines.shp"))
    child(chooser, QDialogButtonBox, "buttonBox").button(QDialogButtonBox.Save).click()


def grab(dialog):
    # The screen as drawn, so that the dialog shows over the main window; cut to the window.
    screen = QGuiApplication.primaryScreen().grabWindow(0)
    picture = screen.copy(main.frameGeometry())
    path = os.environ["QUORVANE_SCREENSHOT"]
    check(picture.save(path, "PNG"), f"cannot write {path}")
    QTest.mouseClick(child(dialog, QPushButton, "cmdCancel"), Qt.LeftButton)


def ready():
    dialog = visible(QDialog, "frmQuorvane")
    return dialog if dialog and child(dialog, QPushButton, "cmdProcess").isEnabled() else None


example_project.save_and_open("example", example_project.example)
steps = Steps()
steps.wait("the tool's button is enabled", tool_button, click)
steps.wait("the dialog opens", lambda: (d := visible(QDialog, "frmQuorvane")) and
           child(d, QComboBox, "cmbLayers").count() > 0 and d, fill)
steps.wait("the save dialog opens", lambda: visible(QFileDialog), name_output)
steps.wait("the dialog is filled in", ready, grab)
steps.wait("Exit now? is asked", lambda: visible(QMessageBox, title="Quit?"),
           lambda box: box.button(QMessageBox.Yes).click())
steps.wait("the dialog closes", lambda: visible(QDialog, "frmQuorvane") is None)
steps.start()
