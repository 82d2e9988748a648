// The steps of Pick on either side of the terminal: entering the start, the
// pick on the active terminal, the answer on the host. Pick opens the
// terminal between them and gives it back after; tests run the same steps on
// a terminal of their own. Not part of the installed interface.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <pickfile/pickfile.h>

namespace pickfile {

// Where a pick starts, once the process stands in its start directory.
struct PickStart {
  // What the first mask field opens with (CP437); empty: the all-files spec.
  std::string first_mask;
  // Why the pick cannot start; nothing else is meaningful then.
  std::string error;
  // What the user should know after the pick (see PickOutcome::note).
  std::string note;
};

// Moves the process to the start directory the options name and works out
// the first mask.
PickStart EnterPickStart(const PickOptions& options);

// What is called once the last key of a pick has been read, before its
// answer is worked out and the terminal given back.
using PickEndHook = void (*)();

// Runs one pick on the active terminal (its services started here, and
// their hooks taken away again after), the break key ending the pick at once,
// and answers its outcome; the terminal is left to the caller.
PickOutcome RunPick(const PickStart& start, PickEndHook at_end = nullptr);

// Pick, with at_end called as RunPick says: a command holds the signals
// that would end it from there until its answer is out.
PickOutcome PickWithEndHook(const PickOptions& options, PickEndHook at_end);

// Whether a mask is a whole DOS spec (it names its drive or parts its
// components with backslashes) rather than a pattern for the start directory.
bool IsDosSpec(std::string_view mask);

// The host path of the entry dos_name listed by the scanned spec mask: the
// spec's directory with that name, resolved to the names on disk. Nothing
// when the entry is gone or is a directory.
std::optional<std::string> PickedHostPath(std::string_view mask, std::string_view dos_name);

}  // namespace pickfile
