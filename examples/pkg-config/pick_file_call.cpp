// The picker's classic call interface from a program built with pkg-config:
//
//   g++ -std=c++20 pick_file_call.cpp $(pkg-config --cflags --libs pickfile) -o pick_file_call
//
// The program starts the terminal and the services itself, runs one pick
// with PickFile and prints the scanned mask, the file name and the key that
// ended the pick (Enter 1C0D, Esc 011B). Without a terminal it says why and
// exits with code 1.
#include <cstdio>

#include <pickfile/picker/pick_file.h>
#include <pickfile/platform/exit_chain.h>
#include <pickfile/platform/tty/tty_terminal.h>
#include <pickfile/screen/video.h>
#include <pickfile/support/line_editor.h>

int main() {
  pickfile::TtyStart tty = pickfile::OpenTtyTerminal();
  if (!tty.terminal) {
    std::fprintf(stderr, "pick_file_call: %s\n", tty.error.c_str());
    return 1;
  }
  pickfile::SetActiveTerminal(tty.terminal);
  pickfile::InitScreenServices();
  pickfile::InitLineEditor();
  pickfile::CursorOff();

  pickfile::Text mask = "*.*";
  pickfile::Text file_name;
  pickfile::KeyCode key = pickfile::PickFile(mask, file_name);

  tty.terminal->Restore();
  std::printf("mask: %s\nfile: %s\nkey: %04X\n", mask.Str().c_str(), file_name.Str().c_str(),
              static_cast<unsigned>(key));
  // The exit chain runs as it would for any program on the picker.
  pickfile::EndProgram(0);
}
