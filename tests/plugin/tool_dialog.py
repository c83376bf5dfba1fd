"""The tool's action and dialog in QGIS, found and driven through Qt: widgets by the object
names the Qt front gives them (the controls' names), user actions as mouse clicks or the
signals a pick sends, never keys (a bare X server sends none to dialogs)."""
from qgis.PyQt.QtCore import Qt
from qgis.PyQt.QtTest import QTest
from qgis.PyQt.QtWidgets import (QComboBox, QDialog, QDialogButtonBox, QLineEdit, QPushButton,
                                 QRadioButton)
from qgis.utils import iface

from qgis_steps import check, child, visible

ACTION = "MelvraTools_Quorvane"


def action():
    return next((a for a in iface.pluginToolBar().actions() if a.objectName() == ACTION), None)


def enabled_button():
    """The toolbar button of the tool's action once it is enabled, else None."""
    found = action()
    return found is not None and found.isEnabled() and \
        iface.pluginToolBar().widgetForAction(found)


def dialog():
    return visible(QDialog, "frmQuorvane")


def click(widget):
    """A left click; returns only when a modal window the click opens has closed."""
    QTest.mouseClick(widget, Qt.LeftButton)


def entries(box):
    return [box.itemText(i) for i in range(box.count())]


def pick(form, name, text):
    box = child(form, QComboBox, name)
    index = box.findText(text)
    check(index >= 0, f"{name} offers no {text!r}: {entries(box)}")
    box.setCurrentIndex(index)
    box.activated[int].emit(index)


def offers(name, text):
    """The dialog, once its list `name` offers `text`."""
    form = dialog()
    return form if form and child(form, QComboBox, name).findText(text) >= 0 else None


def fill_in(form, fields, records="optAllRecs"):
    """Picks the six coordinate sources (From X, Y, Z, To X, Y, Z) and the records, then clicks
    the output box, which opens the save dialog."""
    for i, text in enumerate(fields):
        pick(form, f"cmbField({i})", text)
    click(child(form, QRadioButton, records))
    click(child(form, QLineEdit, "txtLine"))


def choose(path):
    """Answers the save dialog with `path`, typed into its name box as a user would."""
    def act(chooser):
        check(chooser.parentWidget() is dialog(), "the save dialog is not the tool dialog's")
        child(chooser, QLineEdit, "fileNameEdit").setText(path)
        child(chooser, QDialogButtonBox, "buttonBox").button(QDialogButtonBox.Save).click()
    return act


def cancel(chooser):
    """Leaves the save dialog with its Cancel button."""
    check(chooser.parentWidget() is dialog(), "the save dialog is not the tool dialog's")
    child(chooser, QDialogButtonBox, "buttonBox").button(QDialogButtonBox.Cancel).click()


def process_enabled():
    form = dialog()
    return form if form and child(form, QPushButton, "cmdProcess").isEnabled() else None


def answer(button):
    """Answers a message box, which must belong to the tool's dialog."""
    def act(box):
        check(box.parentWidget() is dialog(), f"{box.windowTitle()!r} is not the dialog's")
        box.button(button).click()
    return act
