"""Not a test: run by scripts/qgis-processing-screenshot. Opens the example project, opens the
dialog of "Records to lines" as the Processing Toolbox does, filled in for the wells table, and
saves a picture of QGIS's main window with the dialog over it to $QUORVANE_SCREENSHOT."""
import os

from qgis.PyQt.QtGui import QGuiApplication
from qgis.core import QgsProject
from qgis.utils import iface

import example_project
import tool_dialog as tool
from qgis_steps import Steps, check

main = iface.mainWindow()
shown = {}


def open_dialog(_):
    import processing
    main.setGeometry(0, 0, 1280, 860)
    iface.mapCanvas().zoomToFullExtent()
    wells = QgsProject.instance().mapLayersByName("wells")[0]
    dialog = processing.createAlgorithmDialog("quorvane:recordstolines", {
        "INPUT": wells.id(), "FROM_X": "SX", "FROM_Y": "SY", "FROM_Z": "SZ", "TO_X": "EX",
        "TO_Y": "EY", "TO_Z": "EZ", "OUTPUT": "TEMPORARY_OUTPUT"})
    check(dialog is not None, "no dialog for quorvane:recordstolines")
    dialog.resize(1040, 720)
    dialog.move(main.frameGeometry().center() - dialog.rect().center())
    dialog.show()
    shown["dialog"] = dialog


def grab(dialog):
    screen = QGuiApplication.primaryScreen().grabWindow(0)
    path = os.environ["QUORVANE_SCREENSHOT"]
    check(screen.copy(main.frameGeometry()).save(path, "PNG"), f"cannot write {path}")
    dialog.close()


example_project.save_and_open("example", example_project.example)
steps = Steps()
steps.wait("the tool's plugin is on", tool.enabled_button, open_dialog)
steps.wait("the algorithm's dialog is drawn", lambda: shown.get("dialog") and
           shown["dialog"].isVisible() and shown["dialog"], lambda d: None)
steps.wait("a moment for the widgets", lambda: (shown.setdefault("ticks", 0) or True) and
           (shown.__setitem__("ticks", shown["ticks"] + 1) or shown["ticks"] > 30) and
           shown["dialog"], grab)
steps.start()
