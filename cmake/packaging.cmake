# Installation into a prefix and the Debian package.
include(GNUInstallDirs)

install(TARGETS brenvale-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The launcher entry names the program by its installed path, so it starts (and a dock matches
# the window to it) whether or not the prefix's bin folder is on the session's PATH. The prefix
# is the install's own (cmake --install --prefix, cpack's /usr), so the entry is written at
# install time (cmake/write_launcher_entry.cmake).
set(launcher_entry ${CMAKE_BINARY_DIR}/installed/com.brenvale.desktop.desktop)
install(CODE "
  set(TEMPLATE \"${CMAKE_SOURCE_DIR}/packaging/linux/com.brenvale.desktop.desktop.in\")
  set(OUTPUT \"${launcher_entry}\")
  set(PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/brenvale-desktop\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/write_launcher_entry.cmake\")
")
install(FILES ${launcher_entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/linux/com.brenvale.desktop.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(icon IN ITEMS "32x32:32x32" "128x128:128x128" "128x128@2x:256x256")
  string(REPLACE ":" ";" parts "${icon}")
  list(GET parts 0 file)
  list(GET parts 1 size)
  install(FILES icons/${file}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME com.brenvale.desktop.png)
endforeach()

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/brenvale-desktop)
install(FILES packaging/debian/copyright DESTINATION ${doc_dir})
set(changelog_gz ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/debian/changelog > ${changelog_gz}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog VERBATIM)
set(manpage_gz ${CMAKE_BINARY_DIR}/brenvale-desktop.1.gz)
add_custom_command(OUTPUT ${manpage_gz}
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/linux/brenvale-desktop.1 > ${manpage_gz}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/linux/brenvale-desktop.1 VERBATIM)
add_custom_target(compressed_docs ALL DEPENDS ${changelog_gz} ${manpage_gz})
install(FILES ${changelog_gz} DESTINATION ${doc_dir})
install(FILES ${manpage_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brenvale-desktop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brenvale")
set(CPACK_PACKAGE_CONTACT "Brenvale <desktop@brenvale.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Brenvale for Linux: mail, chat and calls on the desktop")
set(CPACK_PACKAGE_DESCRIPTION "Brenvale shows the Brenvale panel in its own window with a tray icon,\ndesktop notifications, an unread badge, launch at login and an offline screen.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Spell checking in the panel's fields: the engine's spell checker needs a Hunspell
# dictionary; English unless the system has one of the user's language.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hunspell-en-us | hunspell-dictionary")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://app.brenvale.com")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
