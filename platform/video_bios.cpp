// This platform's answers to the video BIOS questions of video_bios.h.
#include <pickfile/platform/video_bios.h>

namespace pickfile::bios {

VideoState QueryVideoState() {
  return {3, kTextCols, 0};
}
std::uint8_t ProbeVgaStateService() {
  return 0x1C;
}
std::uint8_t ProbeAddressingControl() {
  return 0x12;
}
// A colour monitor; CX changed.
EgaInfo QueryEgaInfo() {
  return {0, 0x0003};
}
std::uint8_t RowsMinusOne() {
  return kTextRows - 1;
}
std::uint16_t PageStartOffset() {
  return 0;
}

}  // namespace pickfile::bios
