// Which key a complete control sequence stands for: the forms of xterm, rxvt,
// the Linux console, xterm's modifyOtherKeys and the kitty keyboard protocol,
// each turned into the PC's KeyCode. KeyCode 0000h is the break key.
#pragma once

#include <optional>

#include <pickfile/platform/shared_types.h>
#include <pickfile/platform/tty/control_sequence.h>

namespace pickfile {

// ESC [ ... (CSI). `mods`: modifiers known from outside the sequence (rxvt's
// ESC ESC [ for Alt). Nothing for a sequence that is no key (a reply, a key
// release, a key the PC does not have).
std::optional<KeyCode> CsiKey(const ControlSequence& seq, unsigned mods);
// ESC O ... (SS3): application cursor keys, F1 to F4, the application keypad.
std::optional<KeyCode> Ss3Key(const ControlSequence& seq, unsigned mods);
// The Linux console's F1 to F5: ESC [ [ A to E.
std::optional<KeyCode> LinuxFunctionKey(char final, unsigned mods);

}  // namespace pickfile
