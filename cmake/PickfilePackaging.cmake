# `cpack -G DEB` in the build folder makes pickfile_<version>_<arch>.deb from
# the install rules: the programs, their man pages and shell files, and the
# library for building against.
set(PICKFILE_PACKAGE_MAINTAINER "pickfile developers <pickfile@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME pickfile)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description, in lines that fit the control file's 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [[
A framed 80 x 25 window in the manner of the classic PC programs: a
DOS-style mask field, a sorted list of directory entries with a highlight
bar, a help panel and a status row. pickdemo runs one pick and shows what
came back. The static library libpickfile.a with its headers, a CMake
package and pickfile.pc lets other programs call the picker.]])
set(CPACK_PACKAGE_CONTACT "${PICKFILE_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PICKFILE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time dependencies (libc6, libstdc++6, libgcc-s1, libtinfo6) are read
# off the programs by dpkg-shlibdeps (dpkg-dev, with `file`). The terminfo
# entries come from ncurses-base, which is essential and so never declared.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Building a program against the library takes terminfo's pkg-config data.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libncurses-dev, pkg-config")

find_program(PICKFILE_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(PICKFILE_FILE file)
if(NOT PICKFILE_DPKG_SHLIBDEPS OR NOT PICKFILE_FILE)
  message(STATUS "cpack -G DEB needs dpkg-shlibdeps and file to declare the "
                 "package's dependencies (apt-get install dpkg-dev file)")
endif()

include(CPack)
