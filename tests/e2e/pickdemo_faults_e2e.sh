#!/usr/bin/env bash
# pickdemo under terminal faults: SIGTERM, SIGHUP and SIGINT during the mask
# entry and while browsing, Ctrl+\ before the terminal is raw, the pane
# resized below 80 x 25 and back, and the terminal going away while the
# program waits. Argument: the build directory.
set -u

build=$(cd "${1:?usage: pickdemo_faults_e2e.sh BUILD_DIR}" && pwd)
demo="$build/pickdemo"
[[ -x $demo ]] || { echo "no pickdemo at $demo"; exit 1; }

sock="pk-e2e-faults-$$-$RANDOM"
work=$(mktemp -d /tmp/pkXXXXXX)
source "$(dirname "$0")/tmux_lib.sh"

mkdir -p "$work/tree/SUB"
for i in $(seq -w 1 30); do : >"$work/tree/F$i.TXT"; done

# Starts the demo from the shell of a new session, its pid in $work/pid.<session>.
start_demo() {  # session
  start_session "$1" 80 25 || return 1
  tm send-keys -t "$1" "echo MARKER-'BEFORE'" Enter
  wait_for "$1" MARKER-BEFORE >/dev/null || return 1
  type_line "$1" "cd $work/tree && sh -c 'echo \$\$ > $work/pid.$1; exec $demo'; echo EX'IT'=\$?"
  wait_for "$1" 'Enter mask:' 10
}
pid_of() { cat "$work/pid.$1"; }
browse() {  # session: take the mask and wait for the list
  tm send-keys -t "$1" Enter
  wait_for "$1" 'F01' 5 >/dev/null
}
# ---- SIGTERM and SIGHUP end the program through the exit chain.
n=0
for sig in TERM HUP; do
  for place in mask list; do
    n=$((n + 1))
    s="sig$n"
    start_demo "$s" || { fail "$sig at the $place: no start"; continue; }
    [[ $place == list ]] && browse "$s"
    kill -"$sig" "$(pid_of "$s")"
    code=$((128 + $(kill -l "$sig")))
    expect_end "$s" "$code" "SIG$sig at the $place"
  done
done

# The break at the mask cancels the entry like Esc: the result screen, then
# a key ends the demo with code 0.
expect_mask_cancelled() {  # session what
  if wait_for "$1" "Press any key to quit" 5; then
    [[ $(row "$1" 8) == "Current LoChar: Chr(27)"* ]] && pass "$2: the mask entry is cancelled" ||
      fail "$2: $(row "$1" 8)"
    tm send-keys -t "$1" a
    expect_end "$1" 0 "$2"
  else
    fail "$2: no result screen"
  fi
}

# ---- SIGINT acts as the break key: it cancels the mask entry ...
start_demo intmask && {
  kill -INT "$(pid_of intmask)"
  expect_mask_cancelled intmask "SIGINT at the mask"
}
# ... and while browsing it arms the break that ends the demo at its last key.
start_demo intlist && {
  browse intlist
  kill -INT "$(pid_of intlist)"
  sleep 0.2
  [[ $(row intlist 6) == *F01* ]] && pass "SIGINT while browsing leaves the list" || fail "SIGINT: $(row intlist 6)"
  tm send-keys -t intlist Down Down Enter
  if wait_for intlist "Press any key to quit" 5; then
    tm send-keys -t intlist a
    expect_end intlist 255 "SIGINT while browsing"
  else
    fail "SIGINT while browsing: no result screen"
  fi
}

# ---- Ctrl+\ in the first moments, before the terminal is raw: the line
# discipline sends SIGQUIT, which is the break key (it cancels the mask
# entry), never a core dump. The demo's terminfo entry is a FIFO, so its start
# waits, cooked, until the entry is handed over after the key.
tifo="$work/terminfo/${term_type:0:1}/$term_type"
mkdir -p "$work/terminfo-src" "${tifo%/*}"
if infocmp -x "$term_type" | tic -x -o "$work/terminfo-src" - 2>/dev/null && mkfifo "$tifo"; then
  start_session quit 80 25 || fail "early quit key: no session"
  tm send-keys -t quit "echo MARKER-'BEFORE'" Enter
  wait_for quit MARKER-BEFORE >/dev/null
  type_line quit "cd $work/tree && TERMINFO=$work/terminfo sh -c 'echo \$\$ > $work/pid.quit; exec $demo'; echo EX'IT'=\$?"
  waiting=no
  for _ in $(seq 1 100); do
    pid=$(cat "$work/pid.quit" 2>/dev/null)
    [[ -n $pid && $(cat "/proc/$pid/wchan" 2>/dev/null) == wait_for_partner ]] && { waiting=yes; break; }
    sleep 0.05
  done
  [[ $waiting == yes ]] || fail "early quit key: the start did not wait on its terminfo entry"
  tm send-keys -t quit 'C-\'
  sleep 0.3
  # Bounded: with no reader left (the demo killed), opening the FIFO waits.
  timeout 5 sh -c 'cat "$1" >"$2"' - "$work/terminfo-src/${term_type:0:1}/$term_type" "$tifo" ||
    fail "early quit key: the entry was not read"
  expect_mask_cancelled quit "early quit key"
else
  fail "early quit key: no terminfo entry to hold back"
fi

# ---- A pane made smaller than 80 x 25 and then whole again while browsing.
start_demo resize && {
  browse resize
  tm send-keys -t resize Down Down Down
  wait_sgr resize 7 "F02" "97 41 0" || fail "resize: the bar did not reach F02"
  before=$(capture resize)
  tm resize-window -t resize -x 60 -y 15
  if wait_for resize "15 rows." 5 >/dev/null; then
    [[ $(row resize 1) == "The screen needs at least 80 columns and 25 rows; this" &&
      $(row resize 2) == "terminal has 60 columns and 15 rows." ]] &&
      pass "smaller: says what size it needs" || fail "smaller: $(row resize 1) / $(row resize 2)"
    [[ $(capture resize) != *F0* ]] && pass "smaller: the clipped picture is not shown" ||
      fail "smaller: picture left: $(capture resize)"
  else
    fail "smaller: no word of the size"
  fi
  # Keys still work meanwhile; the picture they change comes back with it.
  tm send-keys -t resize Up
  sleep 0.2
  tm resize-window -t resize -x 70 -y 40
  wait_for resize "70 columns and 40 rows." 5 >/dev/null &&
    pass "narrower but taller: still too small, the new size named" || fail "70 x 40: $(capture resize)"
  tm send-keys -t resize Down
  tm resize-window -t resize -x 80 -y 25
  for _ in $(seq 1 40); do [[ $(capture resize) == "$before" ]] && break; sleep 0.05; done
  [[ $(capture resize) == "$before" ]] && pass "whole again: the picture comes back whole" ||
    { fail "after resize the picture differs"; diff <(echo "$before") <(capture resize) | head -20; }
  tm send-keys -t resize Down
  wait_sgr resize 8 "F03" "97 41 0" && pass "browsing goes on after the resize" ||
    fail "after the resize the bar is not on F03"
  tm send-keys -t resize Escape
  wait_for resize "Press any key" 5 >/dev/null && tm send-keys -t resize a
  expect_end resize 0 "resize"
}

# ---- The terminal goes away while the program waits for a key.
tm new-session -d -s gone -x 80 -y 25 -e LANG=C.UTF-8 \
  "cd $work/tree && sh -c 'echo \$\$ > $work/pid.gone; exec $demo'"
if wait_for gone 'Enter mask:' 10 >/dev/null; then
  pid=$(pid_of gone)
  tm kill-session -t gone
  ended=no
  for _ in $(seq 1 20); do
    kill -0 "$pid" 2>/dev/null || { ended=yes; break; }
    sleep 0.05
  done
  [[ $ended == yes ]] && pass "terminal gone: the program ended within a second" ||
    { fail "terminal gone: pid $pid still running"; kill -9 "$pid" 2>/dev/null; }
  left=$(pgrep -s "$pid" || true)  # the pane's session: the demo was its leader
  [[ -z $left ]] && pass "terminal gone: no process left behind" || fail "left behind: $left"
else
  fail "terminal gone: no start"
fi

echo "$failures failure(s)"
[[ $failures -eq 0 ]]
