// Browsing the list: the highlight bar moved by the cursor keys and their
// control letters, or by the mouse, until Enter or Esc.
#pragma once

#include <cstdint>

#include <pickfile/picker/pick_state.h>

namespace pickfile {

void DrawEntry(const DirEntry* entry, std::uint8_t col, std::uint8_t row, bool highlighted);
void DrawPage(const PickerState& s, const DirEntry* first, std::uint8_t col, std::uint8_t row);
// Returns the key that ended browsing; its character byte is 0Dh or 1Bh.
// The mouse works too: the wheel moves the bar three lines as Up or Down
// would, a click puts the bar on a list line, a double click there is Enter.
KeyCode BrowseList(PickerState& s);

}  // namespace pickfile
