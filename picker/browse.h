// Browsing the list: the highlight bar moved by the cursor keys and their
// control letters until Enter or Esc.
#pragma once

#include <cstdint>

#include <pickfile/picker/pick_state.h>

namespace pickfile {

void DrawEntry(const DirEntry* entry, std::uint8_t col, std::uint8_t row, bool highlighted);
void DrawPage(const PickerState& s, const DirEntry* first, std::uint8_t col, std::uint8_t row);
// Returns the key that ended browsing; its character byte is 0Dh or 1Bh.
KeyCode BrowseList(PickerState& s);

}  // namespace pickfile
