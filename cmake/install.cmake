# What `cmake --install` puts where, relative to the prefix:
#   bin/quorvane                                   the program
#   <libdir>/quorvane/                             the component and every shared library of ours,
#                                                  one private folder for the program and the plugin
#   lib/qgis/plugins/libquorvaneplugin.so          the QGIS plugin (when QGIS is there)
#   share/qgis/python/plugins/quorvane_processing/ the Python package that brings the plugin's
#                                                  Processing algorithm to qgis_process
#   share/man/man1/quorvane.1.gz                   the manual page
#   share/bash-completion/completions/quorvane     bash completion, loaded on demand by name
#   share/doc/quorvane/examples/                   the example data the README and the manual
#                                                  page's examples run on
# Each file finds the others relative to itself ($ORIGIN), never through the build tree, so the
# installed tree works under /usr, /usr/local or any prefix, and still when it is moved.
# Included after src/: the rules name its targets.
include(GNUInstallDirs)

# The plugin folder follows QGIS's own layout, lib/qgis/plugins: Debian's QGIS looks in
# /usr/lib/qgis/plugins, never under the multiarch libdir that CMAKE_INSTALL_LIBDIR gives for
# /usr. Under another prefix QGIS finds it once the folder is among the plugin paths in its
# settings.
set(QUORVANE_QGIS_PLUGIN_DIR lib/qgis/plugins
    CACHE STRING "Where the QGIS plugin is installed, relative to the prefix")
set(QUORVANE_PRIVATE_DIR ${CMAKE_INSTALL_LIBDIR}/quorvane)
foreach(dir CMAKE_INSTALL_BINDIR QUORVANE_PRIVATE_DIR QUORVANE_QGIS_PLUGIN_DIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} is ${${dir}}: it must be relative to the prefix, as the "
                        "installed files find each other by relative paths")
  endif()
endforeach()
file(RELATIVE_PATH bin_to_private /${CMAKE_INSTALL_BINDIR} /${QUORVANE_PRIVATE_DIR})

# Directories made by the install get these modes whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# A library is mapped, never run: no execute bit, for modules as for shared libraries.
set(library_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(private_libraries
  Quorvane quorvane_forms quorvane_forms_scripted quorvane_host quorvane_host_gdal quorvane_tool)
if(TARGET quorvane_host_qgis)
  list(APPEND private_libraries quorvane_host_qgis)
endif()
if(TARGET quorvane_gui)
  list(APPEND private_libraries quorvane_gui)
endif()

# Where the program looks for its modules (the component, the windows), from its own folder:
# installed, then the build tree (bin/ beside lib/). The windows module runs in the program, so
# it looks from the program's folder too.
foreach(target quorvane_app quorvane_gui)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE
      QUORVANE_COMPONENT_INSTALLED="${bin_to_private}"
      QUORVANE_COMPONENT_BUILD="../lib")
  endif()
endforeach()
set_target_properties(quorvane PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_private}")
set_target_properties(${private_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS quorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${private_libraries}
  LIBRARY DESTINATION ${QUORVANE_PRIVATE_DIR} PERMISSIONS ${library_permissions})

if(TARGET quorvaneplugin)
  file(RELATIVE_PATH plugin_to_private /${QUORVANE_QGIS_PLUGIN_DIR} /${QUORVANE_PRIVATE_DIR})
  # Where the plugin looks for the component, from its own folder: installed, then the build
  # tree (lib/qgis/plugins, the component in lib/).
  target_compile_definitions(quorvaneplugin PRIVATE
    QUORVANE_COMPONENT_INSTALLED="${plugin_to_private}"
    QUORVANE_COMPONENT_BUILD="../..")
  set_target_properties(quorvaneplugin PROPERTIES INSTALL_RPATH "$ORIGIN/${plugin_to_private}")
  install(TARGETS quorvaneplugin
    LIBRARY DESTINATION ${QUORVANE_QGIS_PLUGIN_DIR} PERMISSIONS ${library_permissions})

  # The Python package that lets qgis_process (which loads Python plugins only) reach the
  # algorithm: it loads the plugin library, found from its own folder, and calls its
  # registration. Debian's QGIS finds Python plugins in /usr/share/qgis/python/plugins; in the
  # build tree the package lies where it is installed relative to the plugin.
  set(QUORVANE_PYTHON_PLUGIN_DIR share/qgis/python/plugins
      CACHE STRING "Where the Processing loader for qgis_process is installed, relative to the prefix")
  set(python_package ${CMAKE_BINARY_DIR}/${QUORVANE_PYTHON_PLUGIN_DIR}/quorvane_processing)
  file(RELATIVE_PATH python_to_plugin /${QUORVANE_PYTHON_PLUGIN_DIR}/quorvane_processing
       /${QUORVANE_QGIS_PLUGIN_DIR})
  configure_file(${CMAKE_SOURCE_DIR}/src/plugin/python/__init__.py.in
                 ${python_package}/__init__.py @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/src/plugin/python/metadata.txt.in
                 ${python_package}/metadata.txt @ONLY)
  install(FILES ${python_package}/__init__.py ${python_package}/metadata.txt
    DESTINATION ${QUORVANE_PYTHON_PLUGIN_DIR}/quorvane_processing)

  # The algorithm's help page, with the package's other documentation.
  file(RELATIVE_PATH plugin_to_doc /${QUORVANE_QGIS_PLUGIN_DIR} /${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvane)
  target_compile_definitions(quorvaneplugin PRIVATE QUORVANE_HELP_INSTALLED="${plugin_to_doc}")
  install(FILES ${CMAKE_SOURCE_DIR}/docs/qgis-processing.md
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvane)
endif()

# The manual page, compressed as Debian's policy wants it and man reads it anywhere; -n keeps
# the name and time stamp out, so the same page gives the same file.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(man_page ${CMAKE_BINARY_DIR}/man/quorvane.1)
add_custom_command(OUTPUT ${man_page}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/quorvane.1 ${man_page}
  COMMAND ${GZIP_PROGRAM} -9nf ${man_page}
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/quorvane.1 VERBATIM)
add_custom_target(quorvane_man_page ALL DEPENDS ${man_page}.gz)
install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvane/examples
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(FILES ${CMAKE_SOURCE_DIR}/data/quorvane.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME quorvane)
