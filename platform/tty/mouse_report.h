// Mouse reports: xterm's SGR form (mode 1006), which the program asks for, and
// the X10 form (ESC [ M and three bytes), which it does not and only skips.
#pragma once

#include <cstddef>
#include <optional>

#include <pickfile/platform/terminal.h>
#include <pickfile/platform/tty/control_sequence.h>

namespace pickfile {

// CSI < button ; column ; row M (a press or motion) or m (a release), as
// xterm's ctlseqs ("Extended coordinates", SGR (1006)) lays it out. Nothing
// when the sequence is not such a report or names no cell.
std::optional<MouseEvent> SgrMouseReport(const ControlSequence& seq);

// True for CSI M with nothing between: an X10 report, whose button, column and
// row follow as three raw bytes.
bool IsX10MouseReport(const ControlSequence& seq);
constexpr std::size_t kX10ReportBytes = 3;

}  // namespace pickfile
