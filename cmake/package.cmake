# The Debian package: `cpack` in the build folder (or `cpack --config <build>/CPackConfig.cmake
# -B <folder>`) makes quorvane_<version>-<revision>_<arch>.deb of what `cmake --install`
# installs, under /usr. Its Depends come from the binaries themselves (dpkg-shlibdeps).
# Included after cmake/install.cmake, whose layout (and gzip) it uses.
set(QUORVANE_PACKAGE_MAINTAINER
    "Quorvane maintainers <maintainers@users.noreply.c-seed-3d80b95d.example>"
    CACHE STRING "The Debian package's Maintainer")
set(QUORVANE_PACKAGE_HOMEPAGE "" CACHE STRING "The Debian package's Homepage (none when empty)")
set(QUORVANE_PACKAGE_REVISION 1 CACHE STRING "The Debian revision of the package's version")
set(package_version ${PROJECT_VERSION}-${QUORVANE_PACKAGE_REVISION})
set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvane)

# Every Debian package carries its copyright and its changelog in /usr/share/doc/<package>.
# Their year and date are the build's (SOURCE_DATE_EPOCH, when set, fixes them).
string(TIMESTAMP copyright_year "%Y" UTC)
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(copyright ${CMAKE_BINARY_DIR}/package/copyright)
file(WRITE ${copyright}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: quorvane\n"
  "Upstream-Contact: ${QUORVANE_PACKAGE_MAINTAINER}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${copyright_year} The Quorvane developers\n"
  "License: all-rights-reserved\n"
  " No licence has been granted for Quorvane: all rights are reserved by its\n"
  " developers.\n")
install(FILES ${copyright} DESTINATION ${doc_dir})

set(changelog ${CMAKE_BINARY_DIR}/package/changelog.Debian)
file(WRITE ${changelog}.in
  "quorvane (${package_version}) unstable; urgency=medium\n"
  "\n"
  "  * Quorvane ${PROJECT_VERSION}, packaged with CPack from the project's build.\n"
  "\n"
  " -- ${QUORVANE_PACKAGE_MAINTAINER}  ${changelog_date}\n")
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${changelog}.in ${changelog}
  COMMAND ${GZIP_PROGRAM} -9nf ${changelog}
  DEPENDS ${changelog}.in VERBATIM)
add_custom_target(quorvane_changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${changelog}.gz DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUORVANE_PACKAGE_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_CONTACT ${QUORVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(QUORVANE_PACKAGE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUORVANE_PACKAGE_HOMEPAGE})
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn table rows or point features into line shapefiles")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Quorvane writes one straight two-point line per record into a new line\n"
  "shapefile: from a standalone table whose rows hold from and to coordinates,\n"
  "or from a point layer. Each line keeps the record's attributes and gets its\n"
  "planar and spatial length and the coordinates of its ends. Any vector source\n"
  "GDAL reads can serve: CSV, shapefiles, GeoPackage, PostGIS.\n"
  "\n"
  "The quorvane program plays the tool's dialog on the command line or shows it\n"
  "in windows; a QGIS plugin offers the same dialog inside QGIS.")
# dpkg-shlibdeps runs in the staging folder, where our own libraries are found in the private
# folder (a path relative to it, under /usr, where CPack's DEB generator installs) and need no
# package; every other one names the package that holds it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The examples read the output back with ogrinfo.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS gdal-bin)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${QUORVANE_PRIVATE_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# `package_source` would otherwise pack every build folder in the tree.
set(CPACK_SOURCE_GENERATOR TGZ)
string(REGEX REPLACE "([][.*+?^$()|\\])" "\\\\\\1" source_pattern "${CMAKE_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${source_pattern}/(\\.git|build[^/]*|out)/")
include(CPack)
