/*
 * Finds a shell's set-up script by exact name; an unknown name gives nullopt.
 */
#include <pickfile/cmd/shell_scripts.h>

namespace pickfile {

std::optional<std::string_view> ShellScript(std::string_view shell) {
  for (const ShellScriptText& s : kShellScripts) {
    if (s.shell == shell)
      return s.text;
  }
  return std::nullopt;
}

}  // namespace pickfile
