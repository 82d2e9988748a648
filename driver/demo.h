// The demo driver: one pick, its results shown, the screen given back.
#pragma once

#include <cstdint>

#include <pickfile/platform/input_end.h>
#include <pickfile/platform/shared_types.h>

namespace pickfile {

// What the demo keeps for the whole run.
struct DemoState {
  KeyCode DemoKey = 0;
  std::uint16_t SavedPlace = 0;
  std::uint16_t SavedShape = 0;
  CountedString<80> DemoMask;
  CountedString<15> DemoFile;
};

// The program's start-up: screen services, then the line editor.
void StartServices();
// Saves the cursor and the screen, runs one pick, shows its results, waits
// for a key, and puts the screen and the cursor back. A break, an ending
// signal or the terminal's loss unwinds it (InputEnded).
void DemoPick(DemoState& d);
// The exit code the demo ends with when input ends it: 255 for the break,
// 128 + n for signal n, 129 for a terminal gone.
int ExitCodeOf(const InputEnded& end);
// The whole program: start-up, the demo, the end with exit code 0 (or the
// code of how input ended it). Never returns.
[[noreturn]] void RunDemo();

}  // namespace pickfile
