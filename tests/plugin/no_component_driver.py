"""In the real QGIS: a plugin library that finds no component beside it (copied away on its
own) says so in QGIS's message bar, naming where it looked, adds no action, and QGIS goes on
and quits cleanly."""
from qgis.utils import iface

import tool_dialog as tool
from qgis_steps import Steps, check, log


def message():
    items = iface.messageBar().items()
    return next((i.text() for i in items if "Quorvane.so" in i.text()), None)


def check_message(text):
    log(f"message bar: {text}")
    check("The tool is not available" in text and "is not where the plugin expects it" in text,
          f"message {text!r}")
    check(tool.action() is None, "the action is there without its command")


steps = Steps()
steps.wait("QGIS's message bar says the component is missing", message, check_message)
steps.start()
