// The state of one pick, shared by the picker's routines for one PickFile call.
#pragma once

#include <cstdint>

#include <pickfile/picker/dir_list.h>
#include <pickfile/platform/shared_types.h>
#include <pickfile/support/path_spec.h>

namespace pickfile {

// The list anchors (ListHead, ListTail, CurrentEntry, NewEntry) are fields of
// the pick state through its DirList base.
struct PickerState : DirList {
  std::uint8_t ListTop = 0;     // screen row of the first list line
  std::uint8_t ListCol = 0;     // screen column X of the list (lines span X-1..X+42)
  std::uint8_t PageSize = 0;    // number of list lines
  std::uint8_t LastRow = 0;     // screen row of the last list line
  std::uint8_t BarRow = 0;      // screen row of the highlight bar
  std::uint8_t BarCol = 0;      // screen column of the bar, always ListCol
  DirEntry* PageTop = nullptr;  // the entry on the first list line
  KeyCode LastKey = 0;          // the key BrowseList is handling
  KeyCode BrowseKey = 0;        // the key BrowseList returned
  KeyCode PickResult = 0;       // what PickFile returns
  bool PickDone = false;
  bool AskMaskAgain = false;
  bool MaskCancelled = false;
  PathText DirPart;     // the current directory with a trailing "\"
  PathText SearchSpec;  // the mask field's text: the spec that is scanned
  PathText CurDir;      // the current directory, or the one to change to
};

}  // namespace pickfile
