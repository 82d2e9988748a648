// What a terminal's type says it takes beyond what its terminfo entry
// describes: many entries leave out the modes their terminals have had for
// years (st-256color has no XM, xterm-kitty and rxvt-unicode no Ss), and a
// mode asked for where it is missing either does nothing or, worse, takes the
// mouse away from the terminal without sending reports the program reads.
#pragma once

#include <string>

#include <pickfile/platform/tty/tty_render.h>

namespace pickfile {

// Terminal types of the xterm family, which take xterm's DEC private modes
// (mouse reports, bracketed paste) whatever their entry says.
bool XtermLike(const TermCaps& caps);

// Terminal types known to take xterm's modifyOtherKeys.
bool TakesModifyOtherKeys(const TermCaps& caps);

// The sequences that turn SGR mouse reports (buttons, mode 1000, in the form
// of mode 1006) on and off; both empty where the terminal is not known to
// send reports in that form, the only one the program reads.
struct MouseSequences {
  std::string on, off;
};
MouseSequences SgrMouse(const TermCaps& caps);

// Fills in the cursor styles (DECSCUSR, terminfo's Ss and Se) of terminal
// types known to take them whose entry lacks them. Se there asks for the
// terminal's own default style.
void AddKnownCursorStyles(TermCaps& caps);

}  // namespace pickfile
