# What `cmake --install` puts under the prefix: the headers a caller includes,
# the archive libpickfile.a, the CMake package (find_package(pickfile) gives
# pickfile::pickfile), pickfile.pc and pickdemo. Each file belongs to one of
# two components, which the Debian packages follow: `command` (the programs,
# their man pages, the shell files) and `dev` (what a program built on the
# library needs).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The headers a program built on the picker includes: the call interface
# alone (pickfile::Pick), which sets up the terminal and the services itself.
# The layers' own headers, with the state they share, stay inside the
# archive. What a public header includes is installed with it.
set(PICKFILE_PUBLIC_HEADERS
  pickfile/pickfile.h
)

# Where each header of the library is, by the name it is included as.
foreach(layer ${PICKFILE_LAYERS})
  get_target_property(headers ${layer} PK_HEADERS)
  get_target_property(path ${layer} PK_INCLUDE_PATH)
  if(NOT path)  # the top: <pickfile/x.h>
    set(path "")
  endif()
  foreach(h ${headers})
    get_filename_component(name ${h} NAME)
    set(include_name pickfile)
    cmake_path(APPEND include_name ${path} ${name})
    set(pk_header_file_${include_name} ${h})
  endforeach()
endforeach()

# The public headers and, transitively, every project header they include.
set(pending ${PICKFILE_PUBLIC_HEADERS})
set(installed_headers)
while(pending)
  list(POP_FRONT pending include_name)
  if(include_name IN_LIST installed_headers)
    continue()
  endif()
  if(NOT DEFINED pk_header_file_${include_name})
    message(FATAL_ERROR "<${include_name}> is to be installed but is no header of the library")
  endif()
  list(APPEND installed_headers ${include_name})
  set(file ${pk_header_file_${include_name}})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<pickfile/")
  foreach(line ${includes})
    string(REGEX REPLACE "^[^<]*<([^>]+)>.*" "\\1" included "${line}")
    list(APPEND pending ${included})
  endforeach()
endwhile()
foreach(include_name ${installed_headers})
  cmake_path(GET include_name PARENT_PATH dir)
  install(FILES ${pk_header_file_${include_name}} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${dir}
          COMPONENT dev)
endforeach()

target_include_directories(pickfile_lib PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS pickfile_lib EXPORT pickfileTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(TARGETS pickdemo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT command)

set(PICKFILE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/pickfile)
install(EXPORT pickfileTargets NAMESPACE pickfile:: DESTINATION ${PICKFILE_CMAKE_DIR}
        COMPONENT dev)
configure_package_config_file(cmake/pickfileConfig.cmake.in
  ${PROJECT_BINARY_DIR}/pickfileConfig.cmake INSTALL_DESTINATION ${PICKFILE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pickfileConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pickfileConfig.cmake
              ${PROJECT_BINARY_DIR}/pickfileConfigVersion.cmake
        DESTINATION ${PICKFILE_CMAKE_DIR} COMPONENT dev)

# pickfile.pc finds the prefix from where it lies, so the same file serves an
# install under any prefix and the Debian package under /usr.
set(PICKFILE_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH PICKFILE_PC_TO_PREFIX /prefix/${PICKFILE_PC_DIR} /prefix)
string(REGEX REPLACE "/$" "" PICKFILE_PC_TO_PREFIX "${PICKFILE_PC_TO_PREFIX}")
configure_file(cmake/pickfile.pc.in ${PROJECT_BINARY_DIR}/pickfile.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pickfile.pc DESTINATION ${PICKFILE_PC_DIR} COMPONENT dev)
