// A small program for the end-to-end tests: draws a known picture through the
// screen services on the real terminal, then shows the code of every key it
// reads. 's' scrolls a block of lines up by one; 'q' ends with code 0.
#include <cstdio>
#include <string>

#include <pickfile/driver/demo.h>
#include <pickfile/driver/end_program.h>
#include <pickfile/platform/exit_chain.h>
#include <pickfile/platform/terminal.h>
#include <pickfile/platform/tty/tty_terminal.h>
#include <pickfile/screen/keyboard.h>
#include <pickfile/screen/rects.h>
#include <pickfile/screen/video.h>

using namespace pickfile;

namespace {

constexpr std::uint8_t kBlockTop = 12, kBlockBottom = 20, kBlockLeft = 3, kBlockRight = 40;

// Lines that differ all along, so the terminal's scroll pays off.
std::string BlockLine(int n) {
  static const char* const kWords[] = {"alpha",   "bravo", "charlie", "delta", "echo",
                                       "foxtrot", "golf",  "hotel",   "india", "juliet"};
  char line[64];
  std::snprintf(line, sizeof line, "LINE %02d %-8s %-8s %-8s", n, kWords[n % 10],
                kWords[(n * 3) % 10], kWords[(n * 7) % 10]);
  return line;
}

void DrawPicture() {
  BoxRect(1, 1, 80, 25, 0x04, 0x0F, "");
  PutText("PROBE READY", 2, 3, 0x1F);               // white on blue
  PutText("GREEN", 3, 3, 0x02);                     // green on black
  PutText("BLINK", 3, 10, 0x8E);                    // blinking yellow
  PutText("\x01\x03\xB0\xDB\x82\xE1", 4, 3, 0x0E);  // smiley, heart, shade, block, e acute, sharp s
  for (int row = kBlockTop; row <= kBlockBottom; ++row) {
    PutText(BlockLine(row - kBlockTop + 1), static_cast<std::uint8_t>(row), kBlockLeft, 0x17);
    PutText("SIDE " + std::to_string(row), static_cast<std::uint8_t>(row), 50, 0x30);
  }
}

}  // namespace

int main() {
  Terminal* terminal = StartTtyTerminal();
  if (!terminal)
    return 1;
  SetActiveTerminal(terminal);
  InitScreenServices();
  DrawPicture();
  SetCursorColRow(3, 6);
  CursorUnderline();
  int count = 0, next_line = kBlockBottom - kBlockTop + 2;
  try {
    for (;;) {
      KeyCode key = WaitKey();
      char text[40];
      std::snprintf(text, sizeof text, "KEY#%d %04X   ", ++count, key);
      PutText(text, 8, 3, 0x07);
      if (key == 0x1071)
        EndProgram(0);      // q
      if (key == 0x1F73) {  // s
        ShiftRectUp(kBlockLeft, kBlockTop, kBlockRight, kBlockBottom, 1);
        PutText(BlockLine(next_line++), kBlockBottom, kBlockLeft, 0x17);
      }
    }
  } catch (const InputEnded& end) {
    EndProgram(ExitCodeOf(end));  // as the demo ends
  }
}
