#!/usr/bin/env bash
# build/pickdemo fed what today's terminals send: SGR mouse reports (the wheel,
# a click, a double click), a bracketed paste into the mask field, keys of the
# extended keyboard protocols (Ctrl+M as modifyOtherKeys sends it, with tmux's
# extended-keys on; Ctrl+[ as the kitty protocol sends it), strings terminals
# send (OSC, DCS, APC) and an X10 mouse report, and Alt with Enter and
# Backspace. Argument: the build directory.
#
# The reports and keys are sent as the terminal's own bytes (send-keys -l), so
# they reach the program whatever modes it turned on; tmux 3.3 folds Ctrl+M
# into Enter itself, so that key cannot come from tmux's key names. Whether
# the program turns the mouse on is only noted here; that it is off again
# after the end is checked.
set -u

build=$(cd "${1:?usage: input_e2e.sh BUILD_DIR}" && pwd)
demo="$build/pickdemo"
[[ -x $demo ]] || { echo "no pickdemo at $demo"; exit 1; }

sock="pk-e2e-input-$$-$RANDOM"
work=$(mktemp -d /tmp/pkXXXXXX)
source "$(dirname "$0")/tmux_lib.sh"

# The fixture: in list order on rows 4 to 8 ., .., ALPHA.TXT, BETA.DAT, SUB.
mkdir -p "$work/tree/SUB"
printf 'hello' >"$work/tree/ALPHA.TXT"
printf '1234567890' >"$work/tree/BETA.DAT"
dos=$(dos_of "$work/tree")

bar="97 41 0"  # the highlight bar's colours
raw() { tm send-keys -t "$1" -l -- "$2"; }
sgr() { printf '\e[<%s;%s;%s%s' "$1" "$2" "$3" "$4"; }  # button col row M|m
click() { printf '%s%s' "$(sgr 0 "$2" "$1" M)" "$(sgr 0 "$2" "$1" m)"; }  # row col

run_demo() {  # session
  type_line "$1" "cd $work/tree && echo MARKER-'BEFORE'; $demo; echo EX'IT'=\$?"
  wait_for "$1" 'Enter mask:' 10
}
# The mouse modes while the program runs; they come from the terminal setup.
note_modes() {  # session
  local m
  m=$(flags "$1" '#{mouse_any_flag}#{mouse_sgr_flag}')
  [[ $m == 11 ]] && pass "mouse reports asked for (SGR)" || echo "note: mouse modes while running: $m"
}
expect_mouse_off() {  # session what
  local m
  m=$(flags "$1" '#{mouse_any_flag}#{mouse_sgr_flag}#{mouse_standard_flag}#{mouse_button_flag}')
  [[ $m == 0000 ]] && pass "$2: mouse reporting off" || fail "$2: mouse modes '$m'"
}
# The end of a demo run after its result screen: any key, exit 0, all given back.
finish() {  # session what
  tm send-keys -t "$1" x
  expect_end "$1" 0 "$2"
  expect_mouse_off "$1" "$2"
}

# ---- Strings and Alt keys in the mask field; the wheel and a click in the
# list; Alt+Enter does not end the pick; Ctrl+M ends it as itself.
start_session main 80 25 || { fail "no shell in tmux"; exit 1; }
tm set -s extended-keys always
if run_demo main; then
  note_modes main
  tm send-keys -t main End
  raw main $'\e]0;title\a\e]11;rgb:0000/0000/0000\e\\\eP1$r0m\e\\\e_Gi=1;OK\e\\\e[M !!X'
  if wait_for main '*.*X' 5 >/dev/null; then
    [[ $(row main 2) == "│Enter mask: $dos\\*.*X "* ]] && pass "strings and X10 report dropped, the key after arrives" ||
      fail "row 2: $(row main 2)"
  else
    fail "key after the strings: $(row main 2)"
  fi
  # Alt+Backspace is no key of the field's, Alt+é has no PC code: the field
  # goes on editing and takes the Y after them.
  raw main $'\e\x7f\e\xc3\xa9Y'
  if wait_for main '*.*XY' 5 >/dev/null; then
    [[ $(row main 2) == "│Enter mask: $dos\\*.*XY "* ]] && pass "Alt+Backspace and Alt+é leave the field alone" ||
      fail "after Alt keys: $(row main 2)"
  else
    fail "after Alt keys: $(row main 2)"
  fi
  tm send-keys -t main BSpace BSpace Enter
  if wait_for main ALPHA 5 >/dev/null; then
    raw main "$(sgr 65 10 10 M)"  # wheel down: three lines, onto BETA.DAT
    wait_sgr main 7 BETA "$bar" && pass "wheel down moves the bar three lines" ||
      fail "wheel down: BETA is $(sgr_of main 7 BETA)"
    raw main "$(sgr 64 10 10 M)"
    wait_sgr main 4 "  <DIR>" "$bar" && pass "wheel up moves it back" || fail "wheel up: $(sgr_of main 4 '  <DIR>')"
    raw main "$(click 6 20)"
    wait_sgr main 6 ALPHA "$bar" && pass "a click puts the bar on a line" || fail "click: $(sgr_of main 6 ALPHA)"
    # Alt+Enter has character 0: browsing goes on and takes the click after it.
    raw main $'\e\r'"$(click 7 20)"
    wait_sgr main 7 BETA "$bar" && pass "Alt+Enter does not end the pick" ||
      fail "after Alt+Enter: $(row main 15)"
    raw main "$(click 6 20)"
    wait_sgr main 6 ALPHA "$bar" || fail "the bar did not go back to ALPHA"
    raw main $'\e[27;5;109~'  # Ctrl+M, modifyOtherKeys
    if wait_for main "Press any key to quit" 5; then
      [[ $(row main 6) == "Current   File: ALPHA.TXT"* ]] && pass "Ctrl+M takes the file" || fail "row 6: $(row main 6)"
      [[ $(row main 7) == "Current HiChar: Chr(50)"* && $(row main 8) == "Current LoChar: Chr(13)"* ]] &&
        pass "Ctrl+M comes back as 320Dh" || fail "rows 7-8: $(row main 7) / $(row main 8)"
      finish main "after Ctrl+M"
    else
      fail "Ctrl+M did not end the pick"
    fi
  else
    fail "no list after Enter"
  fi
else
  fail "pickdemo did not start"
fi

# ---- A bracketed paste as the first input, with a newline in it.
start_session paste 80 25 || fail "no session for the paste"
if run_demo paste; then
  # The field goes on editing after the pasted newline: it takes the X.
  raw paste $'\e[200~*.txt\r\n\e[201~X'
  if wait_for paste 'Enter mask: *.TXTX' 5 >/dev/null; then
    pass "the paste replaced the mask, typed in upper case"
    [[ $(capture paste) != *ALPHA* ]] && pass "the pasted newline did not scan" || fail "the paste scanned"
  else
    fail "paste: $(row paste 2)"
  fi
  tm send-keys -t paste BSpace Enter
  if wait_for paste ALPHA 5 >/dev/null; then
    [[ $(row paste 4) == "│  ALPHA    .TXT"* && $(row paste 5) == "│      "* ]] &&
      pass "the pasted mask is scanned on Enter" || fail "rows 4-5: $(row paste 4) / $(row paste 5)"
    raw paste $'\e[200~\r\e[201~'  # a paste in the list is ignored: no Enter
    tm send-keys -t paste Escape
    if wait_for paste "Press any key to quit" 5; then
      [[ $(row paste 7) == "Current HiChar: Chr(1)"* ]] && pass "the paste in the list was no Enter" ||
        fail "row 7: $(row paste 7)"
      finish paste "after a paste"
    else
      fail "Esc after the paste did not end the pick"
    fi
  else
    fail "no list for the pasted mask"
  fi
fi

# ---- A double click takes a file the bar was not on.
start_session dbl 80 25 || fail "no session for the double click"
if run_demo dbl; then
  tm send-keys -t dbl Enter
  wait_for dbl ALPHA 5 >/dev/null
  raw dbl "$(click 7 12)$(click 7 12)"
  if wait_for dbl "Press any key to quit" 5; then
    [[ $(row dbl 6) == "Current   File: BETA.DAT"* ]] && pass "a double click takes the file" ||
      fail "row 6: $(row dbl 6)"
    [[ $(row dbl 7) == "Current HiChar: Chr(28)"* ]] && pass "as Enter would" || fail "row 7: $(row dbl 7)"
    finish dbl "after a double click"
  else
    fail "the double click did not end the pick"
  fi
fi

# ---- Ctrl+[ as the kitty protocol sends it ends browsing as itself.
start_session kitty 80 25 || fail "no session for kitty keys"
if run_demo kitty; then
  tm send-keys -t kitty Enter
  wait_for kitty ALPHA 5 >/dev/null
  raw kitty $'\e[57420u\e[57420u'  # the keypad's Down, twice
  raw kitty $'\e[91;5u'
  if wait_for kitty "Press any key to quit" 5; then
    [[ $(row kitty 7) == "Current HiChar: Chr(26)"* && $(row kitty 8) == "Current LoChar: Chr(27)"* ]] &&
      pass "Ctrl+[ comes back as 1A1Bh" || fail "rows 7-8: $(row kitty 7) / $(row kitty 8)"
    raw kitty $'\e[27u'  # Esc, with no wait, is any key
    expect_end kitty 0 "kitty Esc"
  else
    fail "Ctrl+[ did not end the pick"
  fi
fi

echo "$failures failure(s)"
[[ $failures -eq 0 ]]
