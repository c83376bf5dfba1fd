# The fuzz configuration (-DQUORVANE_FUZZ=ON, CXX=clang++): libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, building only the fuzz targets and the few sources they need, with
# no GDAL and no Qt. scripts/fuzz configures, builds and runs it.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "QUORVANE_FUZZ needs clang (CXX=clang++); the compiler is ${CMAKE_CXX_COMPILER_ID}")
endif()
include(json)
# Undefined behaviour aborts, so that libFuzzer records it as a crash.
set(QUORVANE_FUZZ_FLAGS
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_subdirectory(fuzz)
