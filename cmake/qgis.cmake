# The host over QGIS's API and the plugin are built when QGIS's development files are there.
# Debian ships only a find module (no config package, no imported targets), so the targets are
# made here; the headers are SYSTEM because they warn under -Wshadow and -Wconversion.
list(APPEND CMAKE_MODULE_PATH /usr/share/qgis)
find_package(QGIS QUIET)
if(QGIS_FOUND)
  # QGIS's headers include Qt Core, Gui, Widgets and Xml headers.
  find_package(Qt5 COMPONENTS Core Gui Widgets Xml REQUIRED)
  add_library(QGIS::Core UNKNOWN IMPORTED)
  set_target_properties(QGIS::Core PROPERTIES
    IMPORTED_LOCATION "${QGIS_CORE_LIBRARY}"
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${QGIS_INCLUDE_DIR}"
    INTERFACE_INCLUDE_DIRECTORIES "${QGIS_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "Qt5::Core;Qt5::Gui;Qt5::Widgets;Qt5::Xml")
  add_library(QGIS::Gui UNKNOWN IMPORTED)
  set_target_properties(QGIS::Gui PROPERTIES
    IMPORTED_LOCATION "${QGIS_GUI_LIBRARY}"
    INTERFACE_LINK_LIBRARIES "QGIS::Core")
  message(STATUS "QGIS ${QGIS_VERSION}: building the host over QGIS")
endif()
