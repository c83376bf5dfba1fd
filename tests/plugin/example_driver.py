"""Not a test: run by scripts/qgis-example. Opens the example project (the wells table and the
stations layer, saved as example.qgs in the run's folder) and leaves QGIS to the user."""
import example_project
from qgis_steps import log

path = example_project.save_and_open("example", example_project.example)
log(f"opened {path}; the tool is Plugins > MelvraTools > Quorvane and its toolbar button")
