// The shell set-up that pickfile --shell prints: the files pickfile.bash,
// pickfile.zsh and pickfile.fish of this folder, built into the program, so
// what it prints is what is installed beside it.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace pickfile {

struct ShellScriptText {
  std::string_view shell;
  std::string_view text;
};
// Made at build time from the files.
extern const std::array<ShellScriptText, 3> kShellScripts;

// The script for bash, zsh or fish.
std::optional<std::string_view> ShellScript(std::string_view shell);

}  // namespace pickfile
