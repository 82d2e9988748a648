#include <pickfile/driver/demo.h>

#include <pickfile/picker/pick_file.h>
#include <pickfile/platform/exit_chain.h>
#include <pickfile/screen/keyboard.h>
#include <pickfile/screen/rects.h>
#include <pickfile/screen/video.h>
#include <pickfile/support/line_editor.h>
#include <pickfile/support/text_utils.h>

namespace pickfile {

void StartServices() {
  InitScreenServices();
  InitLineEditor();
}

void DemoPick(DemoState& d) {
  ReadCursor(d.SavedPlace, d.SavedShape);
  CursorOff();
  CellBlock* saved_screen = nullptr;
  if (StoreRect(1, 1, 80, 25, true, saved_screen)) {
    d.DemoMask = "*.*";
    d.DemoFile.Clear();
    d.DemoKey = PickFile(d.DemoMask, d.DemoFile);
    ClearActiveWindow();
    PutText("Current   Mask: " + d.DemoMask, 5, 1, 0x04);
    PutText("Current   File: " + d.DemoFile, 6, 1, 0x0F);
    PutText("Current HiChar: Chr(" + LongToText(ScanOf(d.DemoKey)) + ")", 7, 1, 0x01);
    PutText("Current LoChar: Chr(" + LongToText(CharOf(d.DemoKey)) + ")", 8, 1, 0x01);
    PutText("Press any key to quit", 15, 1, 0x0E);
    ReadChar();
    RecallRect(1, 1, 80, 25, true, saved_screen);
  }
  RestoreCursor(d.SavedPlace, d.SavedShape);
}

void RunDemo() {
  StartServices();
  DemoState d;
  DemoPick(d);
  EndProgram(0);
}

}  // namespace pickfile
