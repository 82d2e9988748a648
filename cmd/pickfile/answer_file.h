// The answer written to the file --output names, for callers that cannot
// read the picker's standard output.
#pragma once

#include <string>
#include <string_view>

namespace pickfile {

struct AnswerFile {
  // Absolute, and past a symbolic link to a regular file: the pick moves the
  // process's working directory, and a link stays a link.
  std::string path;
  // A device or a pipe is written as it is; a regular file is replaced whole.
  bool in_place = false;
  // Why the answer could not be written there; empty when it can.
  std::string error;
};

// Checks before the pick that the answer will have somewhere to go, so a
// mistake shows at once and not after the user has picked.
AnswerFile PrepareAnswerFile(std::string_view file);

// Writes the answer (empty after a cancelled pick: the file is left empty).
// A regular file is never seen half-written: the answer goes into a
// temporary file beside it, which is renamed over it, keeping its mode.
// Returns why not; empty on success.
std::string WriteAnswerFile(const AnswerFile& file, std::string_view answer);

}  // namespace pickfile
