#!/usr/bin/env bash
# build/pickdemo on a real terminal: the window as a person sees it, a walk
# into a subdirectory and back with the arrows and the keypad, a file
# accepted, Esc and Alt+Esc, and the break key. Argument: the build directory.
set -u

build=$(cd "${1:?usage: pickdemo_e2e.sh BUILD_DIR}" && pwd)
demo="$build/pickdemo"
[[ -x $demo ]] || { echo "no pickdemo at $demo"; exit 1; }

sock="pk-e2e-demo-$$-$RANDOM"
work=$(mktemp -d /tmp/pkXXXXXX)  # 8.3-shaped, so it shows under its own name
source "$(dirname "$0")/tmux_lib.sh"

# The fixture: in list order ., .., ALPHA.TXT, BETA.DAT, SUB (holding INNER.TXT).
mkdir -p "$work/tree/SUB"
printf 'hello' >"$work/tree/ALPHA.TXT"
printf '1234567890' >"$work/tree/BETA.DAT"
: >"$work/tree/SUB/INNER.TXT"
dos=$(dos_of "$work/tree")  # the fixture as the mask shows it

run_demo() {  # session
  type_line "$1" "cd $work/tree && echo MARKER-'BEFORE'; $demo; echo EX'IT'=\$?"
  wait_for "$1" 'Enter mask:' 10
}

# ---- The window, a walk, a file accepted.
start_session main 80 25 || { fail "no shell in tmux"; exit 1; }
if run_demo main; then
  pass "pickdemo started"
  [[ $(row main 1) == ╒══*══╕ ]] && pass "frame top" || fail "frame top: $(row main 1)"
  [[ $(row main 2) == "│Enter mask: $dos\\*.*"*"│" ]] && pass "mask field opens with the all-files spec" ||
    fail "row 2: $(row main 2)"
  [[ $(row main 3) == ╞═*═╦═*═╡ ]] && pass "upper rule with its junctions" || fail "row 3: $(row main 3)"
  [[ $(row main 4) == *"║ Enter a directory mask to scan  │" ]] && pass "help panel" || fail "row 4: $(row main 4)"
  [[ $(row main 24) == "│  Disk Size: "*"Disk Free: "*"Free Memory : "*"│" ]] && pass "status row" ||
    fail "row 24: $(row main 24)"
  [[ $(row main 23) == ╞═*═╩═*═╡ ]] && pass "lower rule" || fail "row 23: $(row main 23)"
  expect_sgr main 1 "╒" "31 40 0" "frame red on black"
  expect_sgr main 2 "Enter mask:" "32 40 0" "prompt green on black"
  expect_sgr main 2 "C:" "34 42 0" "mask field blue on green"
  expect_sgr main 24 "Disk Size:" "30 42 0" "status labels black on green"
  [[ $(capture main) != *MARKER-BEFORE* ]] && pass "on the alternate screen" || fail "shell text visible"

  tm send-keys -t main Enter
  if wait_for main "ALPHA" 5; then
    [[ $(row main 4) == "│           .      <DIR>  "* ]] && pass "list starts with ." || fail "row 4: $(row main 4)"
    [[ $(row main 6) == "│  ALPHA    .TXT       5  "* ]] && pass "file line" || fail "row 6: $(row main 6)"
    expect_sgr main 4 "  <DIR>" "97 41 0" "bar white on red"
    expect_sgr main 6 "ALPHA" "93 44 0" "names yellow on blue"
    # Into SUB with the arrows.
    tm send-keys -t main Down Down Down Down Enter
    if wait_for main "INNER" 5; then
      pass "Enter on SUB lists it"
      [[ $(row main 2) == "│Enter mask: $dos\\SUB\\*.*"* ]] && pass "mask shows the new directory" ||
        fail "row 2 in SUB: $(row main 2)"
      # Back up with the keypad: 2 moves down onto "..".
      tm send-keys -t main KP2 Enter
      if wait_for main "BETA" 5; then
        pass "keypad 2 and Enter on .. go back up"
        [[ $(row main 2) == "│Enter mask: $dos\\*.*"* ]] && pass "mask back at the start" ||
          fail "row 2 back: $(row main 2)"
      else
        fail "did not go back up"
      fi
    else
      fail "did not enter SUB"
    fi
    # Accept BETA.DAT: keypad 3 (PgDn) goes to the last entry, 8 one up.
    tm send-keys -t main KP3 KP8 Enter
    if wait_for main "Press any key to quit" 5; then
      [[ $(row main 5) == "Current   Mask: $dos\\*.*"* ]] && pass "result: mask" || fail "row 5: $(row main 5)"
      [[ $(row main 6) == "Current   File: BETA.DAT"* ]] && pass "result: file" || fail "row 6: $(row main 6)"
      [[ $(row main 7) == "Current HiChar: Chr(28)"* ]] && pass "result: scan byte" || fail "row 7: $(row main 7)"
      [[ $(row main 8) == "Current LoChar: Chr(13)"* ]] && pass "result: character" || fail "row 8: $(row main 8)"
      expect_sgr main 5 "Current   Mask" "31 40 0" "mask row red"
      expect_sgr main 15 "Press any key" "93 40 0" "prompt yellow"
      tm send-keys -t main F5
      expect_end main 0 "normal end"
    else
      fail "no result screen"
    fi
  else
    fail "no list after Enter"
  fi
else
  fail "pickdemo did not start"
fi

# ---- Esc at the mask: the pick ends at once.
start_session esc 80 25 || fail "no session for Esc"
if run_demo esc; then
  tm send-keys -t esc Escape
  if wait_for esc "Press any key to quit" 5; then
    [[ $(row esc 5) == "Current   Mask: *.*"* ]] && pass "Esc: mask as the driver set it" || fail "Esc row 5: $(row esc 5)"
    [[ $(row esc 7) == "Current HiChar: Chr(1)"* && $(row esc 8) == "Current LoChar: Chr(27)"* ]] &&
      pass "Esc: key bytes 1 and 27" || fail "Esc rows 7-8: $(row esc 7) / $(row esc 8)"
    tm send-keys -t esc a
    wait_for esc 'EXIT=' 5 && [[ $(exit_code_of esc) == 0 ]] && pass "Esc: exit code 0" || fail "Esc: exit"
  else
    fail "Esc at the mask: no result screen"
  fi
fi

# ---- Alt+Esc (ESC ESC in one burst) is a key of its own that the pick
# ignores, at the mask and in the list; it ends neither the pick nor the demo.
start_session altesc 80 25 || fail "no session for Alt+Esc"
if run_demo altesc; then
  tm send-keys -t altesc M-Escape
  sleep 0.3
  [[ $(row altesc 2) == "│Enter mask: $dos\\*.*"* ]] && pass "Alt+Esc at the mask: the field stays" ||
    fail "Alt+Esc at the mask: $(row altesc 2)"
  tm send-keys -t altesc Enter
  wait_for altesc "ALPHA" 5 >/dev/null
  tm send-keys -t altesc M-Escape
  sleep 0.3
  [[ $(capture altesc) == *ALPHA* && $(capture altesc) != *"Press any key"* ]] &&
    pass "Alt+Esc in the list: the list stays" || fail "Alt+Esc in the list: $(capture altesc | head -8)"
  tm send-keys -t altesc Escape
  if wait_for altesc "Press any key to quit" 5; then
    [[ $(row altesc 8) == "Current LoChar: Chr(27)"* ]] && pass "Esc after Alt+Esc ends the pick" ||
      fail "Alt+Esc: $(row altesc 8)"
    tm send-keys -t altesc a
    wait_for altesc 'EXIT=' 5 && [[ $(exit_code_of altesc) == 0 ]] && pass "Alt+Esc: exit code 0" || fail "Alt+Esc: exit"
  else
    fail "Alt+Esc: Esc did not end the pick"
  fi
fi

# ---- The break key while browsing: the demo ends at its last key with 255.
start_session brk 80 25 || fail "no session for the break key"
if run_demo brk; then
  tm send-keys -t brk Enter
  wait_for brk "ALPHA" 5
  tm send-keys -t brk 'C-\' Down Down Enter
  if wait_for brk "Press any key to quit" 5; then
    tm send-keys -t brk x
    expect_end brk 255 "break"
  else
    fail "break: no result screen"
  fi
fi

echo "$failures failure(s)"
[[ $failures -eq 0 ]]
