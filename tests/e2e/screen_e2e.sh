#!/usr/bin/env bash
# The screen and keyboard services on a real terminal: the probe runs in a
# private tmux server, and what tmux shows is compared with what a person
# should see. Argument: the build directory.
set -u

build=${1:?usage: screen_e2e.sh BUILD_DIR}
probe="$build/tests/e2e/screen_probe"
[[ -x $probe ]] || { echo "no probe at $probe"; exit 1; }

sock="pk-e2e-screen-$$-$RANDOM"
work=$(mktemp -d)
source "$(dirname "$0")/tmux_lib.sh"

# ---- The picture, the keys and a clean end.
start_session main 80 25 || { fail "no shell in tmux"; exit 1; }
type_line main "echo MARKER-'BEFORE-PROBE'; $probe; echo EX'IT'=\$?"
if wait_for main 'PROBE READY'; then
  pass "probe started"
  [[ $(row main 1) == ╒══*══╕ ]] && pass "top frame drawn with box characters" || fail "top frame: $(row main 1)"
  [[ $(row main 25) == ╘══*══╛ ]] && pass "bottom frame" || fail "bottom frame: $(row main 25)"
  [[ $(row main 2) == "│ PROBE READY"*"│" ]] && pass "frame sides" || fail "row 2: $(row main 2)"
  [[ $(row main 4) == "│ ☺♥░█éß"* ]] && pass "CP437 glyphs as Unicode" || fail "glyphs: $(row main 4)"
  [[ $(capture main) != *MARKER-BEFORE-PROBE* ]] && pass "on the alternate screen" || fail "shell text still visible"
  expect_sgr main 1 "╒" "31 40 0" "frame red on black"
  expect_sgr main 2 "PROBE READY" "97 44 0" "bright white on blue"
  expect_sgr main 3 "GREEN" "32 40 0" "green on black"
  expect_sgr main 3 "BLINK" "93 40 1" "blinking yellow"
  expect_sgr main 12 "SIDE 12" "30 46 0" "black on cyan"
  [[ $(flags main '#{alternate_on} #{keypad_flag} #{cursor_flag}') == "1 1 1" ]] &&
    pass "alternate screen, keypad mode, cursor shown" || fail "modes: $(flags main '#{alternate_on} #{keypad_flag} #{cursor_flag}')"
  [[ $(flags main '#{cursor_x},#{cursor_y}') == "2,5" ]] && pass "cursor at row 6, column 3" ||
    fail "cursor at $(flags main '#{cursor_x},#{cursor_y}')"

  n=0
  check_key() {  # expected-code send-keys-arguments...
    local want=$1
    shift
    n=$((n + 1))
    tm send-keys -t main "$@"
    if wait_for main "KEY#$n " 5 >/dev/null; then
      local got
      got=$(row main 8 | grep -o "KEY#$n [0-9A-F]*")
      [[ $got == "KEY#$n $want" ]] && pass "key $* -> $want" || fail "key $*: $got, expected $want"
    else
      fail "key $*: nothing shown"
    fi
  }
  check_key 4800 Up
  check_key 5000 Down
  check_key 4700 Home
  check_key 4F00 End
  check_key 4900 PageUp
  check_key 5300 DC
  check_key 3B00 F1
  check_key 3F00 F5
  check_key 8600 F12
  check_key 5400 S-F1
  check_key 7300 C-Left
  check_key 7400 C-Right
  check_key 8400 C-PageUp
  check_key 5032 KP2
  check_key 4737 KP7
  check_key 1C0D KPEnter
  check_key 0082 -l é
  check_key 1E61 a
  check_key 1E41 A
  check_key 1E00 M-a
  check_key 2E03 C-c
  check_key 1F13 C-s
  check_key 2C1A C-z
  check_key 1C0D Enter
  check_key 0E08 BSpace
  check_key 0F09 Tab
  check_key 0F00 BTab
  check_key 011B Escape
  check_key 0100 M-Escape
  check_key 0000 'C-\'

  # A scroll of a block of lines: the terminal scrolls, the cells beside it
  # are mended.
  check_key 1F73 s
  [[ $(row main 12) == "│ LINE 02 "*"SIDE 12"* ]] && pass "block scrolled up" || fail "row 12: $(row main 12)"
  [[ $(row main 20) == "│ LINE 10 "*"SIDE 20"* ]] && pass "new last line, side text kept" || fail "row 20: $(row main 20)"
  [[ $(row main 21) == "│"*( )"│" ]] && pass "below the block untouched" || fail "row 21: $(row main 21)"
  expect_sgr main 20 "LINE 10" "37 44 0" "scrolled line keeps its colours"

  tm send-keys -t main q
  if wait_for main 'EXIT=' 5; then
    [[ $(capture main) == *EXIT=0* ]] && pass "q ends with code 0" || fail "exit: $(capture main | grep EXIT=)"
    [[ $(capture main) == *MARKER-BEFORE-PROBE* ]] && pass "shell screen back" || fail "shell screen lost"
    [[ $(capture main) != *"PROBE READY"* ]] && pass "picture gone" || fail "picture left behind"
    [[ $(flags main '#{alternate_on} #{keypad_flag} #{cursor_flag} #{wrap_flag}') == "0 0 1 1" ]] &&
      pass "modes given back" || fail "modes after: $(flags main '#{alternate_on} #{keypad_flag} #{cursor_flag} #{wrap_flag}')"
  else
    fail "probe did not end on q"
  fi
else
  fail "probe did not start"
fi

# ---- Too small a terminal: a message, code 1, the terminal untouched.
start_session small 70 20 || fail "no small session"
tm send-keys -t small "clear; echo MARKER-'SMALL'" Enter
wait_for small MARKER-SMALL
type_line small "$probe; echo EX'IT'=\$?"
if wait_for small 'EXIT=' 5; then
  [[ $(capture small) == *EXIT=1* ]] && pass "small terminal: code 1" || fail "small: $(capture small | grep EXIT=)"
  [[ $(capture small) == *"at least 80 columns and 25 rows"*"70 columns and 20 rows"* ]] &&
    pass "small terminal: sizes named" || fail "small: message: $(capture small)"
  [[ $(capture small) == *MARKER-SMALL* && $(flags small '#{alternate_on}') == 0 ]] &&
    pass "small terminal untouched" || fail "small terminal was changed"
else
  fail "small: probe did not end"
fi

# ---- SIGTERM: code 143 and the terminal restored. Run in a bare C locale,
# where the glyphs must still come out as UTF-8.
start_session term 80 25 || fail "no session for the signal"
tm send-keys -t term "echo MARKER-'TERM'" Enter
wait_for term MARKER-TERM
type_line term "LC_ALL=C sh -c 'echo \$\$ > $work/pid; exec $probe'; echo EX'IT'=\$?"
if wait_for term 'PROBE READY'; then
  [[ $(row term 4) == "│ ☺♥░█éß"* ]] && pass "glyphs in the C locale" || fail "C locale glyphs: $(row term 4)"
  pid=$(cat "$work/pid")
  kill -TERM "$pid"
  if wait_for term 'EXIT=' 5; then
    [[ $(capture term) == *EXIT=143* ]] && pass "SIGTERM: code 143" || fail "SIGTERM: $(capture term | grep EXIT=)"
    [[ $(capture term) == *MARKER-TERM* ]] && pass "SIGTERM: shell screen back" || fail "SIGTERM: screen"
    [[ $(flags term '#{alternate_on} #{keypad_flag} #{cursor_flag}') == "0 0 1" ]] &&
      pass "SIGTERM: modes given back" || fail "SIGTERM: modes $(flags term '#{alternate_on} #{keypad_flag} #{cursor_flag}')"
    type_line term "stty -a > $work/stty; echo STTY-'DONE'"
    wait_for term STTY-DONE
    modes=" $(tr -s ' ;\n' '  ' <"$work/stty") "
    for m in icanon echo isig icrnl opost ixon; do
      [[ $modes == *" $m "* ]] || fail "SIGTERM: $m not restored"
    done
    pass "SIGTERM: line discipline checked"
  else
    fail "SIGTERM: probe did not end"
  fi
else
  fail "signal run: probe did not start"
fi

echo "$failures failure(s)"
[[ $failures -eq 0 ]]
