// Where the pick starts, from the PATH of the command line.
#pragma once

#include <string>
#include <string_view>

namespace pickfile {

// What Pick is given (PickOptions::start_dir and mask), or why PATH names no
// place to start.
struct StartPlace {
  std::string start_dir;
  std::string mask;
  std::string error;
};

// PATH is, in this order: an existing directory (start there); a DOS spec
// (a drive or a backslash, not starting with / or ~: taken as it stands); or a directory and a last
// part, which is a pattern when it holds * or ?, or else names an existing entry (whose DOS name
// becomes the pattern, so a long name lists as its alias). A leading ~ or
// ~user is the home directory, as the shell would have it. Empty: the
// current directory.
StartPlace ResolveStartPath(std::string_view path);

// Moves the process into start.start_dir, which is then cleared: the pick
// starts where the process stands. Returns why it cannot start there: the
// directory cannot be entered, or its DOS path is longer than the mask field
// holds (the pick would open at the root, and a pattern would list what
// the root holds). Without a start_dir nothing is checked: a pick started in
// such a current directory opens at the root and says so.
std::string EnterStartDir(StartPlace& start);

}  // namespace pickfile
