# PROJ's geodesic routines (geodesic.h) measure Dist_Geod. GDAL depends on PROJ, so it is there
# wherever GDAL's development files are; only the host over GDAL links it, as PROJ::proj.
find_package(PROJ CONFIG QUIET)
if(NOT TARGET PROJ::proj)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PROJ_PC REQUIRED IMPORTED_TARGET GLOBAL proj)
  add_library(PROJ::proj ALIAS PkgConfig::PROJ_PC)
endif()
