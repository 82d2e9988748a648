/*
 * Runs one pick on a screen it saves first and puts back after, then ends the process with a code
 * that tells how it went. RunDemo starts the services, then DemoPick works on the DemoState it is
 * handed. When input ends, InputEnded unwinds through DemoPick to RunDemo, which turns its cause
 * into an exit code or a signal's default action.
 */
#include <pickfile/driver/demo.h>

#include <signal.h>

#include <pickfile/driver/end_program.h>
#include <pickfile/picker/pick_file.h>
#include <pickfile/platform/input_end.h>
#include <pickfile/platform/video_bios.h>
#include <pickfile/screen/keyboard.h>
#include <pickfile/screen/rects.h>
#include <pickfile/screen/video.h>
#include <pickfile/support/line_editor.h>
#include <pickfile/support/text_utils.h>

namespace pickfile {

namespace {
constexpr int kExitBreak = 255;
constexpr int kExitSignalBase = 128;
constexpr int kExitTerminalLost = 129;
// The whole text screen, saved and put back.
constexpr std::uint8_t kCols = bios::kTextCols;
constexpr std::uint8_t kRows = bios::kTextRows;
}  // namespace

void StartServices() {
  InitScreenServices();
  InitLineEditor();
}

void DemoPick(DemoState& d) {
  ReadCursor(d.SavedPlace, d.SavedShape);
  CursorOff();
  CellBlock* saved_screen = nullptr;
  // Without the saved copy no pick runs, and the demo still ends with code 0.
  if (StoreRect(1, 1, kCols, kRows, true, saved_screen)) {
    try {
      d.DemoMask = "*.*";
      d.DemoFile.Clear();
      d.DemoKey = PickFile(d.DemoMask, d.DemoFile);
      ClearActiveWindow();
      PutText("Current   Mask: " + d.DemoMask, 5, 1, 0x04);
      PutText("Current   File: " + d.DemoFile, 6, 1, 0x0F);
      // Enter, key 1C0Dh, shows as Chr(28) here and Chr(13) below.
      PutText("Current HiChar: Chr(" + LongToText(ScanOf(d.DemoKey)) + ")", 7, 1, 0x01);
      PutText("Current LoChar: Chr(" + LongToText(CharOf(d.DemoKey)) + ")", 8, 1, 0x01);
      PutText("Press any key to quit", 15, 1, 0x0E);
      ReadChar();
    } catch (const InputEnded&) {
      // The program ends with the screen as it stands (a break's ^C on it).
      DropRect(1, 1, kCols, kRows, saved_screen);
      throw;
    }
    RecallRect(1, 1, kCols, kRows, true, saved_screen);
  }
  RestoreCursor(d.SavedPlace, d.SavedShape);
}

int ExitCodeOf(const InputEnded& end) {
  switch (end.cause) {
    case EndCause::Break:
      return kExitBreak;
    case EndCause::Signal:
      // SIGTERM (15) gives 143; SIGHUP (1) gives 129, the same code as a lost terminal.
      return kExitSignalBase + end.signal;
    case EndCause::TerminalLost:
      break;
  }
  return kExitTerminalLost;
}

void RunDemo() {
  StartServices();
  DemoState d;
  try {
    DemoPick(d);
  } catch (const InputEnded& end) {
    // A signal but SIGTERM and SIGHUP ends the demo as its default action
    // would have.
    if (end.cause == EndCause::Signal && end.signal != SIGTERM && end.signal != SIGHUP)
      EndBySignal(end.signal);
    // Reached for a break, a lost terminal, SIGTERM or SIGHUP, since EndBySignal does not return.
    EndProgram(ExitCodeOf(end));
  }
  EndProgram(0);
}

}  // namespace pickfile
