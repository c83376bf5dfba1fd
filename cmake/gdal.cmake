find_package(GDAL CONFIG REQUIRED)
if(GDAL_VERSION VERSION_LESS 3.4)
  message(FATAL_ERROR "GDAL 3.4 or later is required, found ${GDAL_VERSION}")
endif()
