# Run by the build (cmake -DGUI_DIR=... -DSTAMP=... -P CheckGuiIncludes.cmake)
# whenever a file of the user interface changes. The user interface's
# folders and what they may include:
#
#   shell/     the main window, navigation, the page base and what every
#              page shares; only the window's own files (Main*.cpp,
#              MainWindow.h) and the page table (Pages.cpp) know the pages
#   dialogs/   modal dialogs and the settings dialog's pages; no page, no
#              window
#   editors/, release/, settings/
#              the pages: shell and dialogs, never the window and never
#              another page
#
# A violation stops the build with the file, the line and the rule.
cmake_minimum_required(VERSION 3.20)
set(page_folders editors release settings)
file(GLOB_RECURSE sources "${GUI_DIR}/*.cpp" "${GUI_DIR}/*.h")
set(errors "")
foreach(file ${sources})
  file(RELATIVE_PATH rel "${GUI_DIR}" "${file}")
  string(REGEX MATCH "^[^/]+" folder "${rel}")
  get_filename_component(base "${file}" NAME_WE)
  if(rel MATCHES "^shell/Main" OR rel STREQUAL "Pages.cpp" OR rel STREQUAL "GuiMain.cpp")
    continue()
  endif()
  file(STRINGS "${file}" includes REGEX "^#include \"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" inc "${line}")
    # A bare name is a header of the file's own folder.
    if(NOT inc MATCHES "/")
      set(inc "${folder}/${inc}")
    endif()
    string(REGEX MATCH "^[^/]+" target "${inc}")
    get_filename_component(target_base "${inc}" NAME_WE)
    if(NOT EXISTS "${GUI_DIR}/${inc}")
      continue()  # a core header ("release/ReleaseUpload.h") or a system one
    endif()
    if(inc MATCHES "^shell/Main")
      string(APPEND errors "${rel}: includes ${inc}: only the window's own files know the window\n")
    elseif(folder STREQUAL "dialogs" AND target IN_LIST page_folders)
      string(APPEND errors "${rel}: includes ${inc}: a dialog knows no page\n")
    elseif(folder STREQUAL "shell" AND (target IN_LIST page_folders OR target STREQUAL "dialogs"))
      string(APPEND errors "${rel}: includes ${inc}: the shell knows no page and no dialog\n")
    elseif(folder IN_LIST page_folders AND target IN_LIST page_folders)
      if(NOT target STREQUAL folder)
        string(APPEND errors "${rel}: includes ${inc}: a page never includes another page\n")
      elseif(target_base MATCHES "^Frame" AND NOT target_base STREQUAL base)
        string(APPEND errors "${rel}: includes ${inc}: a page never includes another page\n")
      endif()
    endif()
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "Includes against the user interface's folders:\n${errors}")
endif()
file(WRITE "${STAMP}" "ok\n")
