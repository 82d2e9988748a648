# cmake -DSOURCE_DIR=<dir> -DOUTPUT=<file.cpp> -P embed_shell_scripts.cmake
#
# Writes the text of pickfile.bash, pickfile.zsh and pickfile.fish into a C++
# source as byte arrays, so any byte of a script comes out as it is.
set(shells bash zsh fish)
set(out "// Made by embed_shell_scripts.cmake from the shell files beside it.\n")
string(APPEND out "#include <pickfile/cmd/shell_scripts.h>\n\nnamespace pickfile {\n\nnamespace {\n")
set(table "")
foreach(shell ${shells})
  file(READ ${SOURCE_DIR}/pickfile.${shell} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(('\\\\x..',){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND out "constexpr char k_${shell}[] = {\n    ${bytes}};\n")
  string(APPEND table "    ShellScriptText{\"${shell}\", {k_${shell}, ${size}}},\n")
endforeach()
string(APPEND out "}  // namespace\n\n")
string(APPEND out "const std::array<ShellScriptText, 3> kShellScripts = {\n${table}};\n\n")
string(APPEND out "}  // namespace pickfile\n")
file(WRITE ${OUTPUT}.tmp "${out}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
