// The answer written to the file --output names, for callers that cannot
// read the picker's standard output, or to standard output itself.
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
  // A descriptor the program already has (/dev/stdout, /dev/fd/N,
  // /proc/self/fd/N, or standard output itself, path then naming it for
  // messages), written through as it was opened: one the shell opened with
  // >> is appended to. -1 for any other file.
  int fd = -1;
  // Why the answer could not be written there; empty when it can.
  std::string error;
};

// Checks before the pick that the answer will have somewhere to go, so a
// mistake shows at once and not after the user has picked: as the shell's
// > would, it refuses a file the user may not write, and as the file is
// replaced, also one the user may not replace (a directory they may not
// write, another user's file in a sticky directory).
AnswerFile PrepareAnswerFile(std::string_view file);

// Writes the answer (empty after a cancelled pick: the file is left empty).
// A regular file is never seen half-written: the answer goes into a
// temporary file beside it, which is renamed over it, keeping its mode.
// While the signals that end the program are held (signal_hold.h), one that
// comes gives up a wait that may have no end (a pipe's reader, room in a
// pipe) with EINTR; it does not cut short the file's write, sync and rename.
// Returns why not; empty on success.
std::string WriteAnswerFile(const AnswerFile& file, std::string_view answer);

// What makes the answer durable before the rename (fsync); nullptr puts
// fsync back. Tests stall it, to act while the answer is being written.
using AnswerSync = int (*)(int fd);
void SetAnswerSync(AnswerSync sync);

}  // namespace pickfile
