#include <pickfile/platform/tty/mouse_report.h>

#include <array>

namespace pickfile {

namespace {

// The button code (xterm ctlseqs, "Mouse Tracking"): the low two bits name
// the button, 4 Shift, 8 Meta, 16 Ctrl, 32 motion, 64 the wheel's buttons 4
// to 7, 128 buttons 8 to 11.
constexpr std::uint32_t kButtonBits = 0x03;
constexpr std::uint32_t kShiftBit = 0x04;
constexpr std::uint32_t kMetaBit = 0x08;
constexpr std::uint32_t kCtrlBit = 0x10;
constexpr std::uint32_t kMotionBit = 0x20;
constexpr std::uint32_t kWheelBit = 0x40;
constexpr std::uint32_t kExtraBit = 0x80;

constexpr std::array<MouseButton, 4> kButtons = {MouseButton::Left, MouseButton::Middle,
                                                 MouseButton::Right, MouseButton::None};
constexpr std::array<MouseAction, 4> kWheel = {MouseAction::WheelUp, MouseAction::WheelDown,
                                               MouseAction::WheelLeft, MouseAction::WheelRight};
// Cells beyond this are not on any screen; the report is taken as garbled.
constexpr std::uint32_t kMaxCell = 10000;

}  // namespace

std::optional<MouseEvent> SgrMouseReport(const ControlSequence& seq) {
  if (seq.marker != '<' || seq.malformed || seq.intermediates != 0 || seq.count != 3 ||
      (seq.final != 'M' && seq.final != 'm'))
    return std::nullopt;
  for (int i = 0; i < seq.count; ++i)
    if (seq.params[static_cast<std::size_t>(i)].subs != 1)
      return std::nullopt;
  const std::uint32_t b = seq.Value(0), col = seq.Value(1), row = seq.Value(2);
  if (col == 0 || row == 0 || col > kMaxCell || row > kMaxCell)
    return std::nullopt;
  MouseEvent m;
  m.col = static_cast<int>(col);
  m.row = static_cast<int>(row);
  m.shift = (b & kShiftBit) != 0;
  m.alt = (b & kMetaBit) != 0;
  m.ctrl = (b & kCtrlBit) != 0;
  const std::uint32_t n = b & kButtonBits;
  if (b & kExtraBit) {
    m.button = MouseButton::Other;
  } else if (b & kWheelBit) {
    if (seq.final == 'm')
      return std::nullopt;  // the wheel has no release; nothing sends one
    m.action = kWheel[n];
    return m;
  } else {
    m.button = kButtons[n];
  }
  m.action = (b & kMotionBit)   ? MouseAction::Motion
             : seq.final == 'm' ? MouseAction::Release
                                : MouseAction::Press;
  return m;
}

bool IsX10MouseReport(const ControlSequence& seq) {
  return seq.final == 'M' && seq.marker == 0 && seq.count == 0 && seq.intermediates == 0;
}

}  // namespace pickfile
