"""In the real QGIS, with its Processing plugin on: while the tool's plugin is enabled its
provider "quorvane" is in the registry with "Records to lines", which runs through
processing.run on a layer of the project; and a run of the tool's own dialog shows its progress
in QGIS's status bar (the main window's), then how many lines it wrote."""
import os

from qgis.PyQt.QtWidgets import QMessageBox, QProgressBar, QPushButton, QFileDialog
from qgis.core import QgsApplication, QgsProject, QgsVectorLayer
from qgis.utils import iface

import example_project
import tool_dialog as tool
from qgis_steps import Steps, check, child, visible, work_path

main = iface.mainWindow()
ROWS = 9000
seen = []


def big_table(project):
    """The example, and a table of ROWS records: enough for the status bar to be told."""
    example_project.example(project)
    path = work_path("big.csv")
    with open(path, "w") as f:
        f.write("ID,SX,SY,EX,EY\n")
        for n in range(1, ROWS + 1):
            f.write(f"{n},{n},{2 * n},{n + 3},{2 * n + 4}\n")
    uri = f"file://{path}?type=csv&geomType=none&detectTypes=yes"
    example_project.add(project, QgsVectorLayer(uri, "big", "delimitedtext"))


def check_registry(_):
    registry = QgsApplication.processingRegistry()
    provider = registry.providerById("quorvane")
    check(provider is not None, "no provider quorvane")
    algorithm = registry.algorithmById("quorvane:recordstolines")
    check(algorithm is not None and algorithm.displayName() == "Records to lines",
          f"algorithm {algorithm}")
    import processing
    wells = QgsProject.instance().mapLayersByName("wells")[0]
    result = processing.run("quorvane:recordstolines", {
        "INPUT": wells, "FROM_X": "SX", "FROM_Y": "SY", "FROM_Z": "SZ", "TO_X": "EX",
        "TO_Y": "EY", "TO_Z": "EZ", "OUTPUT": "TEMPORARY_OUTPUT"})
    lines = result["OUTPUT"]
    check(lines.featureCount() == 5, f"{lines.featureCount()} lines")
    names = [f.name() for f in lines.fields()]
    check(names[-8:] == ["Dist_2D", "Dist_3D", "From_X", "From_Y", "From_Z", "To_X", "To_Y",
                         "To_Z"], f"fields {names}")


def progress_bar():
    return main.findChild(QProgressBar, "quorvaneProgress")


def watch_and_open(button):
    bar = progress_bar()
    check(bar is not None, "no progress bar of the tool in the status bar")
    check(bar.window() is main, "the progress bar is not the main window's")
    bar.valueChanged.connect(lambda v: seen.append((v, bar.text(), bar.isVisible())))
    os.makedirs(work_path("out"), exist_ok=True)
    tool.click(button)


def process(form):
    tool.click(child(form, QPushButton, "cmdProcess"))


def check_status(_):
    check(len(seen) >= 2, f"the status bar was told {seen}")
    check(all(visible for _, _, visible in seen), f"not shown while the run went: {seen}")
    check(seen[0][1] == f"Quorvane: 4096 of {ROWS} lines", f"first told {seen[0]}")
    message = iface.statusBarIface().currentMessage()
    check(message == f"Quorvane: wrote {ROWS} lines", f"status bar says {message!r}")
    check(not progress_bar().isVisible(), "the progress bar stays after the run")


example_project.save_and_open("processing", big_table)
steps = Steps()
steps.wait("the provider is registered", tool.enabled_button, check_registry)
steps.wait("a click opens the dialog", tool.enabled_button, watch_and_open)
steps.wait("the dialog opens", tool.dialog, lambda form: tool.pick(form, "cmbLayers", "big : Table"))
steps.wait("the table's fields are offered", lambda: tool.offers("cmbField(3)", "EX"),
           lambda form: tool.fill_in(form, ["SX", "SY", "[None]", "EX", "EY", "[None]"]))
steps.wait("the save dialog opens", lambda: visible(QFileDialog),
           tool.choose(work_path("out", "big_lines.shp")))
steps.wait("Process is enabled", tool.process_enabled, process)
steps.wait("Add Layer? is asked", lambda: visible(QMessageBox, title="Add Layer?"),
           tool.answer(QMessageBox.No))
steps.wait("the dialog closes", lambda: tool.dialog() is None and True, check_status)
steps.start()
