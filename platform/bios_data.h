// The BIOS data area fields the screen services keep: the cursor position of
// page 0 (0-based, row high, column low) and the recorded cursor shape.
#pragma once

#include <cstdint>

namespace pickfile {

struct BiosDataArea {
  std::uint16_t cursor_pos = 0x0000;    // row 1, column 1
  std::uint16_t cursor_shape = 0x0607;  // start line 6, end line 7
};

// The context's own (pick_context.h); tests may set fields before the screen
// services start.
BiosDataArea& Bios();

}  // namespace pickfile
