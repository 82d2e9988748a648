// The command line of pickfile: what to do, where the pick starts and where
// its answer goes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pickfile {

enum class Action { Pick, Help, Version, Shell };

struct CommandLine {
  Action action = Action::Pick;
  // PATH as given; empty: the current directory.
  std::string path;
  // --output FILE; empty: standard output.
  std::string output;
  // --shell: bash, zsh or fish.
  std::string shell;
  bool print0 = false;  // -0, --print0
  bool cd = false;      // --cd
  bool mouse = true;    // --no-mouse clears it
};

struct ParsedCommandLine {
  CommandLine line;
  // Why the arguments cannot be used, one line without the program's name;
  // empty when they can.
  std::string error;
};

// The arguments after the program's name. Options may stand before or after
// PATH; "--" ends them. --help and --version are taken as they come, so what
// follows them is not looked at.
ParsedCommandLine ParseCommandLine(const std::vector<std::string_view>& args);

// What --help prints.
extern const std::string_view kUsageText;

}  // namespace pickfile
