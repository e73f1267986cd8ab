# quorvex_add_integrity_trailer(<target>)
# After every link of the executable <target>, appends the checksum trailer
# that the program checks at start (tools/SealExecutable.cpp). The linker
# writes a fresh file each time, so the trailer is never stacked.
function(quorvex_add_integrity_trailer target)
  add_dependencies(${target} quorvex-seal)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND quorvex-seal $<TARGET_FILE:${target}>
    COMMENT "Appending the checksum trailer to ${target}"
    VERBATIM)
  # Installing must copy the sealed file byte for byte: no run-path rewrite.
  # (Nothing strips either: CPACK_STRIP_FILES stays off, see QuorvexInstall.cmake.)
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
endfunction()
