# The Windows build (cmake/mingw-w64.cmake, scripts/build-windows.sh): the
# system layer, the Control Panel applet and the programs that test them
# under Wine. It needs neither Qt nor the compression or network libraries.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)

# The same layer libraries as the Linux build, from the same lists.
include(${CMAKE_SOURCE_DIR}/src/core/LowerLayers.cmake)

add_subdirectory(src/applet)
if(NORVEX_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/wine)
endif()
