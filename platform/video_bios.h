// The questions the screen services ask the video BIOS and the adapter at
// start-up, and the fixed answers of this platform: a VGA in colour text mode
// 3, 80 x 25, page 0, whatever the terminal's size. The screen's start-up
// asks them as it would on a PC, so its logic stays the same whatever the
// answers.
#pragma once

#include <array>
#include <cstdint>

namespace pickfile::bios {

// The size of the text screen the answers describe.
inline constexpr int kTextCols = 80;
inline constexpr int kTextRows = 25;

struct VideoState {
  std::uint8_t mode, cols, page;
};
VideoState QueryVideoState();
std::uint8_t ProbeVgaStateService();
std::uint8_t ProbeAddressingControl();
struct EgaInfo {
  std::uint8_t bh;
  std::uint16_t cx;
};
EgaInfo QueryEgaInfo();
std::uint8_t RowsMinusOne();
std::uint16_t PageStartOffset();

// Neither maker text: the system ROM of this platform is nobody's.
inline constexpr std::array<std::uint8_t, 6> kRomAtFFFEA = {};
inline constexpr std::array<std::uint8_t, 6> kRomAtFB000 = {};

}  // namespace pickfile::bios
