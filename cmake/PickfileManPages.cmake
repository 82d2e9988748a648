# pk_man_page(<page> COMPONENT <component>)
#
# A man page of the current folder, with @VARIABLES@ filled in (the version,
# the install paths) into the same place in the build tree, where the tests
# render it; with the install rules, also gzip -9n compressed beside it and
# installed so, as Debian installs man pages: -n keeps the name and time
# stamp out, so the same page gives the same bytes.
find_program(PICKFILE_GZIP gzip REQUIRED)

function(pk_man_page page)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMPONENT" "")
  set(configured ${CMAKE_CURRENT_BINARY_DIR}/${page})
  configure_file(${page} ${configured} @ONLY)
  if(NOT PICKFILE_INSTALL)
    return()
  endif()
  string(REGEX MATCH "[0-9]$" section ${page})
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E copy ${configured} ${CMAKE_CURRENT_BINARY_DIR}/man/${page}
    COMMAND ${PICKFILE_GZIP} -9nf ${CMAKE_CURRENT_BINARY_DIR}/man/${page}
    DEPENDS ${configured}
    COMMENT "Compressing the man page ${page}"
    VERBATIM)
  string(REPLACE "." "_" target man_${page})
  add_custom_target(${target} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
          COMPONENT ${arg_COMPONENT})
endfunction()
