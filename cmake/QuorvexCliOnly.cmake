# The command-line tool built alone (QUORVEX_CLI_ONLY): stripped as in the
# full build, installed into bin/, and for Windows packed as a zip:
#   quorvex-cli-VERSION-windows-x86_64/quorvex-cli.exe
#                                     /README.md          the manual of both programs
#                                     /COPYRIGHT.txt      the licence (doc/copyright, as the Debian package has it)
#                                     /OUTPUT-LICENCE.txt what applies to the units: the last line of --help
# `cmake --build build-windows --target windows-zip`; scripts/windows.sh builds it.
include(GNUInstallDirs)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cli/CliOptions.cpp)
target_link_options(quorvex-cli PRIVATE $<$<NOT:$<CONFIG:Debug,RelWithDebInfo>>:-s>)
install(TARGETS quorvex-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(NOT WIN32)
  return()
endif()

# The line is taken from the source of --help, so that the two cannot differ.
file(STRINGS ${PROJECT_SOURCE_DIR}/cli/CliOptions.cpp quorvex_output_licence REGEX "are yours: no licence")
if(NOT quorvex_output_licence MATCHES "\"([^\"]*are yours[^\"]*)\\\\n\"")
  message(FATAL_ERROR "cli/CliOptions.cpp: the last line of --help (the units are the user's) was not found")
endif()
set(QUORVEX_ZIP_NAME quorvex-cli-${PROJECT_VERSION}-windows-x86_64)
set(QUORVEX_ZIP_STAGE ${PROJECT_BINARY_DIR}/zip/${QUORVEX_ZIP_NAME})
file(MAKE_DIRECTORY ${QUORVEX_ZIP_STAGE})
file(WRITE ${QUORVEX_ZIP_STAGE}/OUTPUT-LICENCE.txt "${CMAKE_MATCH_1}\n")
configure_file(${PROJECT_SOURCE_DIR}/doc/copyright ${QUORVEX_ZIP_STAGE}/COPYRIGHT.txt COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/README.md ${QUORVEX_ZIP_STAGE}/README.md COPYONLY)

set(QUORVEX_ZIP ${PROJECT_BINARY_DIR}/${QUORVEX_ZIP_NAME}.zip)
set(QUORVEX_ZIP_FILES quorvex-cli.exe README.md COPYRIGHT.txt OUTPUT-LICENCE.txt)
list(TRANSFORM QUORVEX_ZIP_FILES PREPEND ${QUORVEX_ZIP_NAME}/ OUTPUT_VARIABLE quorvex_zip_entries)
# The entries carry the release date, so that two builds give the same zip.
add_custom_command(OUTPUT ${QUORVEX_ZIP}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quorvex-cli> ${QUORVEX_ZIP_STAGE}/quorvex-cli.exe
  COMMAND ${CMAKE_COMMAND} -E rm -f ${QUORVEX_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${QUORVEX_ZIP} --format=zip --mtime=${QUORVEX_RELEASE_DATE}
          ${quorvex_zip_entries}
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/zip
  DEPENDS quorvex-cli ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/copyright
          ${PROJECT_SOURCE_DIR}/cli/CliOptions.cpp
  COMMENT "Packing ${QUORVEX_ZIP_NAME}.zip")
add_custom_target(windows-zip ALL DEPENDS ${QUORVEX_ZIP})
