# `cpack -G DEB` in the build folder makes two Debian packages from the
# install rules' two components: pickfile_<version>_<arch>.deb (component
# `command`: the programs, their man pages, the shell files) for shell users,
# and libpickfile-dev_<version>_<arch>.deb (component `dev`: the header, the
# archive, the CMake package, pickfile.pc) for C++ programmers. Each carries
# Debian's own files in /usr/share/doc/<package>: the machine-readable
# copyright and the changelog.
set(PICKFILE_PACKAGE_MAINTAINER "pickfile developers <pickfile@example.org>"
    CACHE STRING "The Maintainer field of the Debian packages")
set(debian_dir ${PROJECT_SOURCE_DIR}/cmake/debian)

# The changelog names the version it releases; a version raised in project()
# alone would make packages whose changelog tells of another.
file(STRINGS ${debian_dir}/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^pickfile \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog begins '${changelog_top}', "
                      "not with an entry for version ${PROJECT_VERSION}")
endif()

# The copyright file, from LICENSE: its holder and year, and its text as the
# License paragraph (each line indented, blank lines as " .").
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${license}")
set(PICKFILE_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${license}" "Permission" start)
string(SUBSTRING "${license}" ${start} -1 license_text)
string(STRIP "${license_text}" license_text)
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text "${license_text}")
set(PICKFILE_LICENSE_TEXT " ${license_text}")
set(copyright ${PROJECT_BINARY_DIR}/debian/copyright)
configure_file(${debian_dir}/copyright.in ${copyright} @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

set(changelog_gz ${PROJECT_BINARY_DIR}/debian/changelog.gz)
add_custom_command(
  OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E copy ${debian_dir}/changelog ${PROJECT_BINARY_DIR}/debian/changelog
  COMMAND ${PICKFILE_GZIP} -9nf ${PROJECT_BINARY_DIR}/debian/changelog
  DEPENDS ${debian_dir}/changelog
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${changelog_gz})

# Only in the packages: a plain `cmake --install` has no use for them.
# EXCLUDE_FROM_ALL leaves a file out of the full install but in its
# component's, which is how cpack installs each package.
function(pk_debian_docs component package)
  install(FILES ${copyright} ${changelog_gz} ${ARGN}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()
pk_debian_docs(command pickfile ${debian_dir}/README.Debian)
pk_debian_docs(dev libpickfile-dev)

set(CPACK_PACKAGE_NAME pickfile)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PICKFILE_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL command dev)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PICKFILE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# The descriptions: a synopsis that says what the package is, then lines
# that fit the control file's 80 columns. CPack would put the one package
# summary before each component's synopsis; an empty one keeps it out.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEBIAN_COMMAND_PACKAGE_NAME pickfile)
set(CPACK_DEBIAN_COMMAND_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_COMMAND_DESCRIPTION [[
full-screen DOS-style file picker for Linux terminals
The command pickfile fills the terminal with a framed 80 x 25 window in the
manner of the classic PC programs: a DOS-style mask field, a sorted list
of the directory's entries with a highlight bar, a help panel and a status
row. The user edits the mask, moves the bar, steps into
directories and up, and picks a file, whose path pickfile prints, so that
f=$(pickfile) works.
.
pickfile --shell bash, zsh or fish prints a shell set-up that binds Alt+M to
pick a file and insert its path at the cursor, and defines pcd, which picks
and changes the shell's directory to the one the pick ended in.
.
The package also holds pickdemo, which runs one pick and shows what the
picker hands back.]])
# The run-time dependencies (libc6, libstdc++6, libgcc-s1, libtinfo6) are read
# off the programs by dpkg-shlibdeps (dpkg-dev, with `file`). The terminfo
# entries come from ncurses-base, which is essential and so never declared.
set(CPACK_DEBIAN_COMMAND_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libpickfile-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION [[
C++20 library of the full-screen DOS-style file picker
The static library libpickfile.a with its header, for C++ programs that
show the picker of the command pickfile on their own terminal: a DOS-style
mask field, a sorted list of entries with a highlight bar, a help panel and
a status row, in a framed 80 x 25 window. find_package(pickfile) gives the
CMake target pickfile::pickfile; pkg-config --cflags --libs pickfile gives
the flags for other builds.
.
The command itself, with its shell keys (Alt+M, pcd), is in the package
pickfile.]])
# What building against the archive takes: terminfo's pkg-config data and
# pkg-config itself, which both the CMake package and pickfile.pc use.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libncurses-dev, pkg-config")

find_program(PICKFILE_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(PICKFILE_FILE file)
if(NOT PICKFILE_DPKG_SHLIBDEPS OR NOT PICKFILE_FILE)
  message(STATUS "cpack -G DEB needs dpkg-shlibdeps and file to declare the "
                 "package's dependencies (scripts/setup.sh package)")
endif()

include(CPack)
