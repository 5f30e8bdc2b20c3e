# The two bottom layers and the secret store, shared by the Linux build
# (src/core/CMakeLists.txt) and the Windows build (cmake/WindowsBuild.cmake),
# so both compile the same lists. Paths are relative to src/core.
set(NORVEX_CORE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(NORVEX_LAYER_INCLUDES ${CMAKE_BINARY_DIR}/src/core/layers)

# norvex_layer(<target> FOLDERS <folder>... SOURCES <file>...)
function(norvex_layer target)
  cmake_parse_arguments(L "" "" "FOLDERS;SOURCES" ${ARGN})
  add_library(${target} STATIC ${L_SOURCES})
  set(inc ${NORVEX_LAYER_INCLUDES}/${target})
  file(MAKE_DIRECTORY ${inc})
  foreach(folder ${L_FOLDERS})
    if(NOT EXISTS ${inc}/${folder})
      file(CREATE_LINK ${NORVEX_CORE_DIR}/${folder} ${inc}/${folder} RESULT linked SYMBOLIC)
      if(NOT linked EQUAL 0)
        # Without symbolic links the layers still build, unchecked.
        message(WARNING "No symbolic link for ${folder} (${linked}); include direction not checked")
        set(inc ${NORVEX_CORE_DIR})
        set(NORVEX_LAYERS_UNCHECKED ON PARENT_SCOPE)
        break()
      endif()
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${inc}>)
endfunction()

if(WIN32)
  set(NORVEX_PLATFORM win)
else()
  set(NORVEX_PLATFORM posix)
endif()

norvex_layer(norvex_base FOLDERS base SOURCES
  ${NORVEX_CORE_DIR}/base/BmpImage.cpp
  ${NORVEX_CORE_DIR}/base/CaseFold.cpp
  ${NORVEX_CORE_DIR}/base/Cp1252.cpp
  ${NORVEX_CORE_DIR}/base/FileUtil.cpp
  ${NORVEX_CORE_DIR}/base/Json.cpp
  ${NORVEX_CORE_DIR}/base/Format.cpp
  ${NORVEX_CORE_DIR}/base/Messages.cpp
  ${NORVEX_CORE_DIR}/base/Numbers.cpp
  ${NORVEX_CORE_DIR}/base/Text.cpp
  ${NORVEX_CORE_DIR}/base/Utf16.cpp)

norvex_layer(norvex_system FOLDERS system SOURCES
  ${NORVEX_CORE_DIR}/system/Languages.cpp
  ${NORVEX_CORE_DIR}/system/Languages_${NORVEX_PLATFORM}.cpp
  ${NORVEX_CORE_DIR}/system/LocalTime_${NORVEX_PLATFORM}.cpp
  ${NORVEX_CORE_DIR}/system/MsiHelper.cpp
  ${NORVEX_CORE_DIR}/system/MsiHelper_${NORVEX_PLATFORM}.cpp
  ${NORVEX_CORE_DIR}/system/PeVersion.cpp
  ${NORVEX_CORE_DIR}/system/RegularFile.cpp
  ${NORVEX_CORE_DIR}/system/RegularFile_${NORVEX_PLATFORM}.cpp
  ${NORVEX_CORE_DIR}/system/Registry.cpp
  ${NORVEX_CORE_DIR}/system/RegistryHiveParser.cpp
  ${NORVEX_CORE_DIR}/system/SysUtils.cpp
  ${NORVEX_CORE_DIR}/system/SysUtils_${NORVEX_PLATFORM}.cpp)
if(WIN32)
  target_sources(norvex_system PRIVATE ${NORVEX_CORE_DIR}/system/Registry_win.cpp)
endif()
target_link_libraries(norvex_system PUBLIC norvex_base PRIVATE ${CMAKE_DL_LIBS})
if(WIN32)
  target_link_libraries(norvex_system PUBLIC advapi32 shell32 ole32 crypt32 version wininet winhttp)
endif()
target_compile_definitions(norvex_system PUBLIC NORVEX_VERSION="${PROJECT_VERSION}")

# Kept apart from norvex_system: on Linux the key store needs OpenSSL.
add_library(norvex_secret STATIC ${NORVEX_CORE_DIR}/system/SecretStore_${NORVEX_PLATFORM}.cpp)
target_link_libraries(norvex_secret PUBLIC norvex_system)
if(WIN32)
  target_link_libraries(norvex_secret PRIVATE crypt32)
else()
  target_link_libraries(norvex_secret PRIVATE OpenSSL::Crypto)
endif()

