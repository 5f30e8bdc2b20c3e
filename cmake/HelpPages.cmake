# The help pages as the program finds them beside its build
# (build/share/NorvexAdmin/Help) and as they are installed: the pages of
# help/ plus pictures rendered from the example project on every build, so
# that the shipped pictures always show the current pages. The pictures are
# not kept in the repository; a page or dialog that cannot be rendered fails
# the build.
set(NORVEX_HELP_STAGE ${CMAKE_BINARY_DIR}/share/NorvexAdmin/Help)
file(GLOB_RECURSE _help_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/help/*)
file(GLOB_RECURSE _example_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/demo/* ${CMAKE_SOURCE_DIR}/examples/home/*)
set(_stamp ${CMAKE_BINARY_DIR}/help-pages.stamp)
if(TARGET helppictures)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${NORVEX_HELP_STAGE}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/help ${NORVEX_HELP_STAGE}
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/help-pictures.sh ${NORVEX_HELP_STAGE} ${CMAKE_BINARY_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${_help_sources} ${_example_files} ${CMAKE_SOURCE_DIR}/scripts/help-pictures.sh
            helppictures norvex_language_modules ${CMAKE_SOURCE_DIR}/translations/NorvexAdmin_en.ts
    COMMENT "Help pages with pictures of every page and dialog"
    VERBATIM)
else()
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${NORVEX_HELP_STAGE}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/help ${NORVEX_HELP_STAGE}
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${_help_sources}
    COMMENT "Help pages"
    VERBATIM)
endif()
add_custom_target(help_pages ALL DEPENDS ${_stamp})
install(DIRECTORY ${NORVEX_HELP_STAGE}/ DESTINATION share/NorvexAdmin/Help)
