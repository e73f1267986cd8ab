# `cmake --install` and the Debian package (`cpack` in the build folder).
# Included after the folders of the programs, so that the rules see their targets.
include(GNUInstallDirs)

# The window program is copied byte for byte: it must pass its own integrity
# check. So both programs are stripped by the linker, before the seal, and
# nothing strips them later.
install(TARGETS quorvex-cli quorvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# (Builds with debugging information keep the symbols.)
set(QUORVEX_STRIP_PROGRAMS $<NOT:$<CONFIG:Debug,RelWithDebInfo>>)
target_link_options(quorvex-cli PRIVATE $<${QUORVEX_STRIP_PROGRAMS}:-s>)
target_link_options(quorvex PRIVATE $<${QUORVEX_STRIP_PROGRAMS}:-s>)

# Texts that carry the version or the release date are made from templates.
set(QUORVEX_APPSTREAM_ID org.example.quorvex)
set(QUORVEX_DESKTOP_ENTRY ${PROJECT_BINARY_DIR}/quorvex.desktop)
set(QUORVEX_METAINFO ${PROJECT_BINARY_DIR}/${QUORVEX_APPSTREAM_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/resources/quorvex.desktop.in ${QUORVEX_DESKTOP_ENTRY} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/quorvex.metainfo.xml.in ${QUORVEX_METAINFO} @ONLY)

# Manual pages and the changelog, compressed as Debian wants them: gzip -9,
# without the name and time of the file, so that two builds give the same bytes.
find_program(QUORVEX_GZIP gzip REQUIRED)
set(QUORVEX_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
set(QUORVEX_COMPRESSED_DOCS)
foreach(quorvex_doc quorvex.1 quorvex-cli.1 changelog)
  set(quorvex_doc_source ${PROJECT_SOURCE_DIR}/doc/${quorvex_doc})
  if(EXISTS ${quorvex_doc_source}.in)
    set(quorvex_doc_source ${QUORVEX_DOC_DIR}/${quorvex_doc})
    configure_file(${PROJECT_SOURCE_DIR}/doc/${quorvex_doc}.in ${quorvex_doc_source} @ONLY)
  endif()
  add_custom_command(OUTPUT ${QUORVEX_DOC_DIR}/${quorvex_doc}.gz
    COMMAND ${QUORVEX_GZIP} -9 -n -c ${quorvex_doc_source} > ${QUORVEX_DOC_DIR}/${quorvex_doc}.gz
    DEPENDS ${quorvex_doc_source}
    COMMENT "Compressing ${quorvex_doc}")
  list(APPEND QUORVEX_COMPRESSED_DOCS ${QUORVEX_DOC_DIR}/${quorvex_doc}.gz)
endforeach()
add_custom_target(quorvex-docs ALL DEPENDS ${QUORVEX_COMPRESSED_DOCS})

install(FILES ${QUORVEX_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUORVEX_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QUORVEX_DOC_DIR}/quorvex.1.gz ${QUORVEX_DOC_DIR}/quorvex-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright ${QUORVEX_DOC_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvex)
foreach(quorvex_icon_size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/quorvex-${quorvex_icon_size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${quorvex_icon_size}x${quorvex_icon_size}/apps
          RENAME quorvex.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orlevant")
set(CPACK_PACKAGE_CONTACT "Quorvex maintainers <maintainers@quorvex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns any file into a Pascal source unit")
# Debian shows the description as it stands: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
"Quorvex writes a Pascal unit that declares the size of a file and its bytes
as a typed constant array, so that another program can compile the file into
itself: an icon, a sound, a library or any other file.
.
It has a desktop window and the command-line tool quorvex-cli for build
pipelines. An existing unit is replaced only with consent and is never left
half-written.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.example.org/quorvex")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The dependencies are the Debian packages that hold the libraries the executables link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window program opens the sound server's client library when it first
# plays a sound instead of linking it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpulse0")
# The file-type icons of the directory dialog when the desktop names no icon theme.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS adwaita-icon-theme)
# Never strip: the window program carries a checksum of its own bytes.
set(CPACK_STRIP_FILES OFF)
include(CPack)
