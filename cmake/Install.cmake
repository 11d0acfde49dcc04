# Installing and packaging: the programs in bin/, the desktop entry, the icons,
# the AppStream metainfo and the manual pages in share/; `make package` makes a
# Debian package of the same files with CPack.
set(desktop ${CMAKE_SOURCE_DIR}/resources/desktop)
set(appId org.mirtreader.mirt)

install(FILES ${desktop}/${appId}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop}/${appId}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${desktop}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Manual pages go in compressed, without a time stamp, as Debian wants them.
file(GLOB manPages ${CMAKE_SOURCE_DIR}/resources/man/*.1)
foreach(page IN LISTS manPages)
  get_filename_component(name ${page} NAME)
  set(gz ${CMAKE_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${page} > ${gz}
    DEPENDS ${page} VERBATIM)
  list(APPEND manGz ${gz})
endforeach()
add_custom_target(mirt_man_pages ALL DEPENDS ${manGz})
install(FILES ${manGz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(docDir ${CMAKE_INSTALL_DATADIR}/doc/mirt)
install(FILES ${CMAKE_SOURCE_DIR}/resources/package/copyright DESTINATION ${docDir})
set(changelog ${CMAKE_BINARY_DIR}/package/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/resources/package/changelog > ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/package/changelog VERBATIM)
add_custom_target(mirt_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${docDir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "MIRT developers <developers@mirtreader.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader for off-line archives of forum posts")
set(CPACK_PACKAGE_DESCRIPTION "MIRT lists a forum archive's topics, shows each message with its replies,\nsearches all forums for words or phrases, sorts the topic list and keeps\nfavorites. mirt-search runs the same search from a terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://mirtreader.org/)
# The shared libraries come from dpkg-shlibdeps; the platform plugin and the
# fonts are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation, fonts-dejavu-core")
# Web addresses and help files open through the desktop's opener; the Noto
# fonts show the scripts and emoji that the chosen face lacks.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-noto-core, fonts-noto-cjk, fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
