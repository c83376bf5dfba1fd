"""Test projects built from the example data at run time, written to a .qgs and read back, as a
user would open one."""
from qgis.core import QgsProject, QgsVectorLayer

from qgis_steps import check, example_path, work_path


def wells_table():
    """The example's wells.csv as a table without geometry, through the delimited-text provider
    (what "Add Delimited Text Layer" makes of it)."""
    uri = f"file://{example_path('wells.csv')}?type=csv&geomType=none&detectTypes=yes"
    return QgsVectorLayer(uri, "wells", "delimitedtext")


def stations_layer(path=None):
    return QgsVectorLayer(path or example_path("stations.shp"), "stations", "ogr")


def example(project):
    """The example data as a user would add it: the wells table and the stations layer, in the
    stations' coordinate system."""
    add(project, wells_table())
    project.setCrs(add(project, stations_layer()).crs())


def save_and_open(name, build):
    """Builds a project with build(project) into a fresh QgsProject, writes it as
    <work>/<name>.qgs and opens that file as the current project."""
    scratch = QgsProject()
    build(scratch)
    path = work_path(f"{name}.qgs")
    check(scratch.write(path), f"cannot write {path}: {scratch.error()}")
    project = QgsProject.instance()
    check(project.read(path), f"cannot read {path}: {project.error()}")
    return path


def add(project, layer, must_be_valid=True):
    if must_be_valid:
        check(layer.isValid(), f"layer {layer.name()} did not open: {layer.source()}")
    project.addMapLayer(layer)
    return layer
