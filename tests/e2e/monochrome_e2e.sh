#!/usr/bin/env bash
# build/pickdemo on a terminal without colours (TERM=vt100): the highlight bar,
# the mask field and the status row stand out in reverse video, the list and
# the help panel do not, and the bar's reverse video moves with it.
# Argument: the build directory.
set -u

build=$(cd "${1:?usage: monochrome_e2e.sh BUILD_DIR}" && pwd)
demo="$build/pickdemo"
[[ -x $demo ]] || { echo "no pickdemo at $demo"; exit 1; }

sock="pk-e2e-mono-$$-$RANDOM"
work=$(mktemp -d /tmp/pkXXXXXX)
source "$(dirname "$0")/tmux_lib.sh"

# In list order: ., .., ALPHA.TXT, SUB.
mkdir -p "$work/tree/SUB"
printf 'hello' >"$work/tree/ALPHA.TXT"

expect_video() {  # session row text "rev bold" what
  local got i
  for ((i = 0; i < 40; i++)); do  # the program may still be drawing
    got=$(video_of "$1" "$2" "$3")
    [[ $got == "$4" ]] && break
    sleep 0.05
  done
  [[ $got == "$4" ]] && pass "$5" || fail "$5: '$got' (rev bold), expected '$4'"
}

start_session mono 80 25 || { fail "no shell in tmux"; exit 1; }
type_line mono "cd $work/tree && echo MARKER-'BEFORE'; TERM=vt100 $demo; echo EX'IT'=\$?"
if wait_for mono 'Enter mask:' 10; then
  pass "pickdemo started on vt100"
  capture_e mono | grep -qP '\e\[([0-9;]*;)?([349][0-7]|10[0-7])(;[0-9;]*)?m' &&
    fail "colours sent" || pass "no colours sent"
  expect_video mono 2 "Enter mask:" "0 0" "prompt plain"
  expect_video mono 2 "C:" "1 0" "mask field in reverse video"
  expect_video mono 24 "Disk Size:" "1 0" "status row in reverse video"
  expect_video mono 4 "Enter a directory" "0 0" "help text plain"
  expect_video mono 7 "EDITING COMMANDS" "0 1" "help heading bold, not reverse"

  tm send-keys -t mono Enter
  if wait_for mono "ALPHA" 5; then
    expect_video mono 4 "<DIR>" "1 1" "bar on . in reverse video"
    expect_video mono 5 "<DIR>" "0 1" ".. not reverse"
    expect_video mono 6 "ALPHA" "0 1" "names bold, not reverse"
    tm send-keys -t mono Down Down
    expect_video mono 6 "ALPHA" "1 1" "bar moved to ALPHA.TXT"
    expect_video mono 4 "<DIR>" "0 1" ". no longer reverse"
    tm send-keys -t mono Escape
    if wait_for mono "Press any key to quit" 5; then
      tm send-keys -t mono x
      if wait_for mono 'EXIT=' 5 >/dev/null; then
        [[ $(exit_code_of mono) == 0 ]] && pass "exit code 0" || fail "exit code $(exit_code_of mono)"
        expect_restored mono "vt100"
      else
        fail "the program did not end"
      fi
    else
      fail "no result screen"
    fi
  else
    fail "no list after Enter"
  fi
else
  fail "pickdemo did not start on vt100"
fi

echo "$failures failure(s)"
[[ $failures -eq 0 ]]
