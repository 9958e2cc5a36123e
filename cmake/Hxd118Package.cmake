# What `cmake --install` puts where, and the Debian package CPack makes of it:
#
#   cmake --build build && cpack -G DEB --config build/CPackConfig.cmake -B OUT-DIR
#
# The package is installed below /usr; the udev rules go where this system's udev reads the
# packaged rules (HXD118_UDEV_RULES_DIR), which the tool names when it sees a scanner it cannot
# open. The manual pages and the shell completion are installed by docs/.
include(GNUInstallDirs)

set(HXD118_PACKAGE_MAINTAINER "Norvel Service Tools Team <service-tools@norvel.example>"
    CACHE STRING "The Debian package's maintainer")
set(HXD118_HOMEPAGE "https://service.norvel.example/hxd118tool"
    CACHE STRING "The tool's web page, named by the package and the AppStream metainfo")

set(hxd118_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(hxd118_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
# The documents, where the messages and manual pages say they are (HXD118_DOC_DIR).
set(hxd118_documents docs/hxd118tool.md docs/hxd118ctl.md docs/files.md
                     docs/simulator.md docs/device-link.md)

# The programs resolve every symbol at start and then map their relocations read-only, as
# Debian's hardened programs do; a link option only, so the compiled objects stay as they are.
foreach(program hxd118ctl hxd118tool)
  if(TARGET ${program})
    target_link_options(${program} PRIVATE LINKER:-z,relro LINKER:-z,now)
  endif()
endforeach()

if(TARGET hxd118ctl)
  install(TARGETS hxd118ctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET hxd118tool)
  install(TARGETS hxd118tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The translations, where the installed tool looks for them (share/ beside bin/).
  install(FILES ${PROJECT_SOURCE_DIR}/data/ServiceTool.LOC
          DESTINATION ${CMAKE_INSTALL_DATADIR}/hxd118tool)
  install(FILES ${hxd118_packaging}/${HXD118_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${hxd118_packaging}/${HXD118_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  configure_file(${hxd118_packaging}/${HXD118_APP_ID}.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/packaging/${HXD118_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${HXD118_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
install(FILES ${hxd118_packaging}/hxd118.rules DESTINATION ${HXD118_UDEV_RULES_DIR}
        RENAME ${HXD118_UDEV_RULES_NAME})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/simulator
        DESTINATION ${hxd118_doc_dir}/examples)
foreach(document IN LISTS hxd118_documents)
  install(FILES ${PROJECT_SOURCE_DIR}/${document} DESTINATION ${hxd118_doc_dir})
endforeach()

# The administrator's configuration: a commented tool INI file, a conffile, so that an upgrade
# keeps what was changed in it. Purging removes the folder with the files the tool reads there
# (postrm); the programs read it whatever prefix they were built for.
install(FILES ${hxd118_packaging}/hxd118tool.ini DESTINATION ${HXD118_SYSTEM_CONFIG_DIR})
file(WRITE ${PROJECT_BINARY_DIR}/packaging/conffiles "${HXD118_SYSTEM_CONFIG_DIR}/hxd118tool.ini\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/packaging/conffiles ${hxd118_packaging}/postrm)
# The control files get the modes Debian gives them (scripts 0755, lists 0644).
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# Debian wants the copyright file as it is and the changelog compressed the reproducible way
# (no name or time stamp in the gzip header, best compression).
configure_file(${hxd118_packaging}/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
find_program(HXD118_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${HXD118_GZIP} -9nkf ${PROJECT_BINARY_DIR}/packaging/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
  COMMENT "Compressing the package's changelog"
  VERBATIM)
add_custom_target(hxd118_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${hxd118_packaging}/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${hxd118_doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Norvel")
set(CPACK_PACKAGE_CONTACT ${HXD118_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${HXD118_PACKAGE_PREFIX})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service and calibration tool for the Norvel HXD-118 scanner")
# The summary is the synopsis line; this is the extended description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The HXD-118 is a sheet-fed duplex document scanner. This package holds its
service tool for technicians, end-of-line checkers and factory stations:
identify the scanner, read and set its service data, read its error log and
firmware versions, run its adjustments, load firmware, watch live sensor data
and run pass/fail checks.
.
It ships the desktop application hxd118tool (Qt 6), the command-line program
hxd118ctl for scripts and factory automation, and a simulated scanner built
into both for trying the tool without hardware. The udev rules give the user
logged in at the seat access to an attached scanner without root.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${HXD118_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${HXD118_HOMEPAGE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies are the libraries the programs are linked against, as dpkg-shlibdeps
# finds them, so that they cannot drift from the build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Folders the package creates are world-readable whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
