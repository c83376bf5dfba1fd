# cmake -DSOURCE_DIR=<src> -P check_includes.cmake
# Fails when a source includes a header of a library its target does not link. Each folder is
# checked alone (host/ does not cover host/gdal/), against the patterns of what it may not use.

set(gdal "^<(gdal|ogr|cpl_|gnm|vrt|ogrsf_)" "^\"host/gdal/")
set(qt "^<Q[A-Za-z]" "^<qt" "^\"forms/qt/")
set(json "^<nlohmann/")
set(scripted "^\"forms/scripted/")
set(tool "^\"(errors|validity|linegen|dialog|command)/")
set(forms "^\"forms/")
set(app "^\"app/")
set(qgis "^<qgs" "^<qgis" "^\"host/qgis/")
set(gdal_what "GDAL (or host/gdal)")
set(qt_what "Qt (or forms/qt)")
set(json_what "nlohmann_json")
set(scripted_what "the scripted runtime")
set(tool_what "the tool")
set(forms_what "the forms layer")
set(app_what "the program")
set(qgis_what "QGIS (or host/qgis)")

# folder | target | what it may not use
set(rules
  "host|quorvane_host|gdal,qt,json,forms,tool,app,qgis"
  "host/gdal|quorvane_host_gdal|qt,json,forms,tool,app,qgis"
  "host/shapefile|quorvane_host_gdal|qt,json,forms,tool,app,qgis"
  "host/ogr_output|quorvane_host_gdal|qt,json,forms,tool,app,qgis"
  "host/qgis|quorvane_host_qgis|json,forms,scripted,tool,app"
  "forms|quorvane_forms|gdal,qt,json,scripted,tool,app,qgis"
  "forms/scripted|quorvane_forms_scripted|gdal,qt,json,tool,app,qgis"
  "forms/qt|quorvane_qt|gdal,json,scripted,tool,app,qgis"
  "errors|quorvane_tool|gdal,qt,json,scripted,app,qgis"
  "validity|quorvane_tool|gdal,qt,json,scripted,app,qgis"
  "linegen|quorvane_tool|gdal,qt,json,scripted,app,qgis"
  "dialog|quorvane_tool|gdal,qt,json,scripted,app,qgis"
  "command|quorvane_tool|gdal,qt,json,scripted,app,qgis"
  "app|quorvane_app|qgis"
)

if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "SOURCE_DIR is not a folder: '${SOURCE_DIR}'")
endif()

set(violations 0)
set(checked 0)
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" rule "${rule}")
  list(GET rule 0 folder)
  list(GET rule 1 target)
  list(GET rule 2 kinds)
  string(REPLACE "," ";" kinds "${kinds}")
  file(GLOB files "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h")
  if(NOT files)
    message(SEND_ERROR "src/${folder}: no sources found; the rule table is out of date")
  endif()
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH shown "${SOURCE_DIR}/.." "${file}")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"][^>\"]*[>\"]).*" "\\1" header "${line}")
      foreach(kind IN LISTS kinds)
        foreach(pattern IN LISTS ${kind})
          if(header MATCHES "${pattern}")
            message(NOTICE "${shown}: includes ${header}, but ${target} does not link ${${kind}_what}")
            math(EXPR violations "${violations} + 1")
            break()
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) across the layers; see above")
endif()
message(STATUS "include layers: ${checked} files checked, none crosses its target's links")
