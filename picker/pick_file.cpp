#include <pickfile/picker/pick_file.h>

#include <pickfile/picker/browse.h>
#include <pickfile/picker/pick_state.h>
#include <pickfile/picker/picker_window.h>
#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/dos/runtime_dir.h>
#include <pickfile/platform/input_end.h>
#include <pickfile/screen/keyboard.h>
#include <pickfile/screen/video.h>
#include <pickfile/support/line_editor.h>
#include <pickfile/support/path_spec.h>
#include <pickfile/support/text_utils.h>

namespace pickfile {

using namespace PickerLayout;

CountedString<12> EntryFileName(const DirEntry& e) {
  return StripRight(e.Name) + StripRight(e.Ext);
}

void Beep(std::uint16_t hz, std::uint16_t ms) {
  SpeakerOn(hz);
  PauseMs(ms);
  SpeakerOff();
}

namespace {
void MaskEntry(PickerState& s) {
  EditField("Enter mask: ", WinTop + 1, WinLeft + 1, MaskFieldWidth, MaskPromptAttr, MaskFieldAttr,
            HintAttr, s.MaskCancelled, s.SearchSpec);
}

// The mask field's text stops at the frame: a long spec is clipped at column
// 79 instead of running into the rule below.
void ShowMaskText(std::string_view text) {
  PutText(text.substr(0, MaskFieldWidth), WinTop + 1, WinLeft + 13, MaskFieldAttr);
}

void ReadCurDir(PickerState& s) {
  GetCurrentDir(s.CurDir);
}

void DirectoryStep(PickerState& s) {
  const DirEntry& e = *s.CurrentEntry;
  if (e.Ext == ".   ") {
    ReadCurDir(s);
    SplitSpec(s.CurDir, s.SearchSpec, s.DirPart);
  } else if (e.Ext == "..  ") {
    ChangeCurrentDir("..");
    ReadCurDir(s);
    SplitSpec(s.CurDir, s.SearchSpec, s.DirPart);
  } else {
    ReadCurDir(s);
    if (SplitSpec(s.CurDir, s.SearchSpec, s.DirPart)) {
      s.CurDir = s.DirPart + EntryFileName(e);
      ChangeCurrentDir(s.CurDir);
      ReadCurDir(s);
    }
    if (SplitSpec(s.CurDir, s.SearchSpec, s.DirPart))
      s.PickDone = false;
  }
}

void Pass(PickerState& s, Text& mask, Text& file_name) {
  ShowDriveStatus(s);
  if (s.AskMaskAgain) {
    ReadCurDir(s);
    // The mask entry runs even when the directory cannot be described, so a
    // failed scan always waits for the user before the next one.
    SplitSpec(s.CurDir, s.SearchSpec, s.DirPart);
    MaskEntry(s);
    s.AskMaskAgain = false;
    if (s.MaskCancelled)
      s.PickDone = true;
  }
  ReleaseDirList(s);
  if (LoadDirectory(s, s.SearchSpec)) {
    ShowMaskText(s.SearchSpec + "          ");
    s.CurrentEntry = s.ListHead;
    s.PageTop = s.ListHead;
    s.BrowseKey = BrowseList(s);
    // Handed back complete, as every entry shown is.
    CompleteEntry(s, *s.CurrentEntry);
    const DirEntry& chosen = *s.CurrentEntry;
    if (CharOf(s.BrowseKey) == AcceptChar) {
      file_name = EntryFileName(chosen);
      mask = s.SearchSpec;
      s.PickResult = s.BrowseKey;
      if (chosen.Info() != kDirTag)
        s.PickDone = true;
    } else if (CharOf(s.BrowseKey) == AbortChar) {
      s.PickResult = s.BrowseKey;
      s.PickDone = true;
    }
    if (chosen.Info() == kDirTag)
      DirectoryStep(s);
  } else {
    Beep(600, 100);
    ReadCurDir(s);
    s.AskMaskAgain = true;
  }
  ShowMaskText(PadSpaces(s.SearchSpec, MaskFieldWidth));
}
}  // namespace

KeyCode PickFile(Text& mask, Text& file_name) {
  return PickFileFrom({}, mask, file_name);
}

KeyCode PickFileFrom(std::string_view first_mask, Text& mask, Text& file_name) {
  // Every directory this pick loads shares one start of the search threads.
  FsThreadsHold threads;
  PickerState s;
  Keyboard().BreakArmed = true;
  s.AskMaskAgain = false;
  s.PickDone = false;
  s.MaskCancelled = false;
  s.ListCol = WinLeft + 2;
  s.ListTop = WinTop + 3;
  s.PageSize = 19;
  s.LastRow = static_cast<std::uint8_t>(s.ListTop + s.PageSize - 1);
  DrawPickerWindow(s);
  s.BarCol = s.ListCol;
  s.BarRow = s.ListTop;
  Editor().EditUpperCase = true;
  s.SearchSpec.Clear();
  s.DirPart.Clear();
  ReadCurDir(s);
  ShowDriveStatus(s);
  // As for a mask asked again: the entry runs whatever SplitSpec answers.
  SplitSpec(s.CurDir, s.SearchSpec, s.DirPart);
  if (!first_mask.empty())
    s.SearchSpec = first_mask;
  MaskEntry(s);
  // A pick cancelled at its first mask ends as Esc would.
  s.PickResult = kKeyEsc;
  if (s.MaskCancelled)
    return s.PickResult;
  try {
    do {
      Pass(s, mask, file_name);
    } while (!s.PickDone);
  } catch (const InputEnded&) {
    // The break or the end of input unwinds the pick: the list goes with it.
    ReleaseDirList(s);
    throw;
  }
  ReleaseDirList(s);
  return s.PickResult;
}

}  // namespace pickfile
