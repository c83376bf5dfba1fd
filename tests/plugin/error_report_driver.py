"""In the real QGIS: a run that fails shows the error report in the tool's error viewer, which
belongs to the dialog like its message boxes do; after it the dialog still cancels cleanly and
QGIS quits. The failure: an output named in a folder that does not exist."""
import os

from qgis.PyQt.QtWidgets import (QDialog, QDialogButtonBox, QFileDialog, QMessageBox,
                                 QPlainTextEdit, QPushButton)

import example_project
import tool_dialog as tool
from qgis_steps import Steps, check, child, log, visible, work_path

OUTPUT = work_path("no such folder", "wells_lines.shp")


def check_report(viewer):
    check(viewer.parentWidget() is tool.dialog(), "the error viewer is not the tool dialog's")
    check(viewer.isModal(), "the error viewer is not modal")
    text = child(viewer, QPlainTextEdit, "reportText").toPlainText()
    check("cmdProcess_Click" in text, f"the report does not name the procedure:\n{text}")
    log(f"the report:\n{text}")
    buttons = viewer.findChild(QDialogButtonBox)
    check(buttons is not None, "the error viewer has no Close button")
    buttons.button(QDialogButtonBox.Close).click()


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
           check_report)
steps.wait("the error viewer closes", lambda: visible(QDialog, "reportViewer") is None)
steps.then("nothing was written", lambda: check(not os.path.exists(OUTPUT), f"{OUTPUT} exists"))
steps.then("the dialog is cancelled", cancel)
steps.wait("Exit now? is asked", lambda: visible(QMessageBox, title="Quit?"),
           tool.answer(QMessageBox.Yes))
steps.wait("the dialog closes", lambda: tool.dialog() is None)
steps.start()
