# The Windows build (cmake/mingw-w64.cmake, scripts/build-windows.sh): the
# system layer, the Control Panel applet and the programs that test them
# under Wine. It needs neither Qt nor the compression or network libraries.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)

set(NVX_CORE ${CMAKE_SOURCE_DIR}/src/core)
file(GLOB NVX_SYSTEM_SOURCES CONFIGURE_DEPENDS ${NVX_CORE}/system/*.cpp)
list(FILTER NVX_SYSTEM_SOURCES EXCLUDE REGEX "_posix\\.cpp$")
add_library(norvex_system STATIC ${NVX_SYSTEM_SOURCES}
  ${NVX_CORE}/persistence/FileUtil.cpp ${NVX_CORE}/persistence/Cp1252.cpp ${NVX_CORE}/base/CaseFold.cpp)
target_include_directories(norvex_system PUBLIC ${NVX_CORE})
target_compile_definitions(norvex_system PUBLIC NORVEX_VERSION="${PROJECT_VERSION}")
target_link_libraries(norvex_system PUBLIC advapi32 shell32 ole32 crypt32 version wininet winhttp)

add_subdirectory(src/applet)
if(NORVEX_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/wine)
endif()
