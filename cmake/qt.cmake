# Real windows are built when Qt 5 Widgets is there; everything else works without them.
find_package(Qt5 COMPONENTS Widgets QUIET)
