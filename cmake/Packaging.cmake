# Installation layout and Debian packages (cpack -G DEB in the build folder).
#
#   norvexadmin               NorvexAdmin and nvxtool in bin, the applet in
#                             lib/NorvexAdmin, language modules and help pages
#                             in share/NorvexAdmin, desktop entry, MIME type
#                             with icons, man pages, bash completion
#   norvexadmin-updateserver  the reference update server with a systemd unit
#                             (not enabled) and its configuration in /etc
set(NORVEX_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

if(TARGET NorvexUpd)
  install(TARGETS NorvexUpd LIBRARY DESTINATION lib/NorvexAdmin)
endif()
install(FILES ${NORVEX_PACKAGING_DIR}/man/NorvexAdmin.1 ${NORVEX_PACKAGING_DIR}/man/nvxtool.1
  DESTINATION share/man/man1)
install(FILES ${NORVEX_PACKAGING_DIR}/completion/nvxtool
  DESTINATION share/bash-completion/completions)
# The help pages with their pictures: cmake/HelpPages.cmake.
foreach(size 16 32 48 64 128 256)
  install(FILES ${NORVEX_PACKAGING_DIR}/icons/norvexadmin-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME norvexadmin.png)
  install(FILES ${NORVEX_PACKAGING_DIR}/icons/norvexadmin-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/mimetypes RENAME application-x-norvexupdate-project.png)
endforeach()
install(FILES ${NORVEX_PACKAGING_DIR}/icons/norvexadmin.svg
  DESTINATION share/icons/hicolor/scalable/apps)

if(TARGET updateserver)
  install(PROGRAMS $<TARGET_FILE:updateserver> DESTINATION bin RENAME norvexadmin-updateserver
    COMPONENT updateserver)
  install(FILES ${NORVEX_PACKAGING_DIR}/updateserver/norvexadmin-updateserver.service
    DESTINATION lib/systemd/system COMPONENT updateserver)
  install(FILES ${NORVEX_PACKAGING_DIR}/updateserver/updateserver.conf
    DESTINATION /etc/norvexadmin-updateserver COMPONENT updateserver)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norvexadmin)
set(CPACK_PACKAGE_VENDOR "NorvexAdmin developers")
set(CPACK_PACKAGE_CONTACT "NorvexAdmin developers <norvexadmin@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vendor-side administration of a software auto-update product")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified updateserver)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME norvexadmin)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_SUGGESTS "wine64, norvexadmin-updateserver")
set(CPACK_COMPONENT_UNSPECIFIED_DESCRIPTION
  "Describe the programs you ship, create releases and upload them\n NorvexAdmin edits update projects (files, registry values, groups, dialogs),\n creates releases (bzip2 server files and the control file) and uploads what\n changed by FTP, HTTP or into a folder. Includes nvxtool for scripts.")

set(CPACK_DEBIAN_UPDATESERVER_PACKAGE_NAME norvexadmin-updateserver)
set(CPACK_DEBIAN_UPDATESERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_UPDATESERVER_DESCRIPTION
  "Reference update server for NorvexAdmin uploads\n The administration endpoints of the update server component, for local trials\n of an HTTP upload. Listens on 127.0.0.1; the systemd unit is not enabled.")
configure_file(${NORVEX_PACKAGING_DIR}/updateserver/conffiles ${CMAKE_BINARY_DIR}/cpack-updateserver/conffiles COPYONLY)
set(CPACK_DEBIAN_UPDATESERVER_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/cpack-updateserver/conffiles)

include(CPack)
