# `cmake --install` and the Debian package (`cpack` in the build folder).
# Included after every folder, so that the rules see all the targets.
include(GNUInstallDirs)

# The window program is copied byte for byte: it must pass its own integrity check.
install(TARGETS quorvex-cli quorvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/resources/quorvex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/quorvex-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME quorvex.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VENDOR "Quorvex")
set(CPACK_PACKAGE_CONTACT "Quorvex maintainers <maintainers@quorvex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns any file into a Pascal source unit")
set(CPACK_PACKAGE_DESCRIPTION
  "Quorvex writes a Pascal unit that declares a file's size and its bytes as a typed constant array, so that another program can compile the file into itself. It has a desktop window and the command-line tool quorvex-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The dependencies are the Debian packages that hold the libraries the executables link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window program opens libcrypto (its integrity check) and the sound
# server's client library when it first needs them instead of linking them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3, libpulse0")
# The file-type icons of the directory dialog when the desktop names no icon theme.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS adwaita-icon-theme)
# Never strip: the window program carries a checksum of its own bytes.
set(CPACK_STRIP_FILES OFF)
include(CPack)
