# pk_layer(<target> <include path> SOURCES <files...>)
#
# One layer of the library: an object library of the listed sources in the
# current folder, whose headers are reached as <pickfile/<include path>/x.h>.
# Each layer gets an include folder of its own in the build tree, holding links
# to its own headers only, so a header is on the path of the layers that link
# this one and of no other: an include the wrong way fails to build.
function(pk_layer target include_path)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES")
  add_library(${target} OBJECT ${arg_SOURCES})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  set(dir ${root}/pickfile/${include_path})
  file(MAKE_DIRECTORY ${dir})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(h ${headers})
    get_filename_component(name ${h} NAME)
    file(CREATE_LINK ${h} ${dir}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
  set_property(TARGET ${target} PROPERTY PK_HEADERS ${headers})
  set_property(TARGET ${target} PROPERTY PK_INCLUDE_PATH ${include_path})
endfunction()
