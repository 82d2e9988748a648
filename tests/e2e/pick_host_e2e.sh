#!/usr/bin/env bash
# A host program of the library picks again and again in one process: every
# pick draws its whole window (the screen compared with the first pick's),
# each takes its own options, an unopenable device is that call's error, a
# second pick from another thread is refused, and a break, a SIGTERM and a
# break during a long directory load each end the pick, not the host, which
# keeps its own SIGTERM handler, signal mask and terminal modes. Argument: the
# build directory.
set -u

build=$(cd "${1:?usage: pick_host_e2e.sh BUILD_DIR}" && pwd)
host="$build/tests/e2e/pick_host"
[[ -x $host ]] || { echo "no pick_host at $host"; exit 1; }

sock="pk-e2e-host-$$-$RANDOM"
work=$(mktemp -d /tmp/pkXXXXXX)  # 8.3-shaped, so the field shows it as it is
source "$(dirname "$0")/tmux_lib.sh"

tree=$work/tree
big=$work/big
log=$work/log
mkdir -p "$tree/SUB" "$big"
: >"$tree/ALPHA.TXT"
: >"$tree/BETA.TXT"
: >"$tree/GAMMA.DAT"
# Enough entries that the load makes many idle calls before the list shows.
(cd "$big" && seq -f 'entry number %06g.data' 1 60000 | xargs -d '\n' touch)

# The window as the pane shows it, with its colours, but for the status row:
# the disk's figures may change between two picks.
window() { capture_e "$1" | grep -v 'Disk Free:'; }
# Waits until the log has a line for the pick.
logged() {  # name
  local i
  for ((i = 0; i < 100; i++)); do
    grep -q "^$1 " "$log" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
log_line() { grep "^$1 " "$log"; }
# Polls until the pane shows `want` (a window), for at most 3 s.
wait_window() {  # session want
  local i
  for ((i = 0; i < 60; i++)); do
    [[ $(window "$1") == "$2" ]] && return 0
    sleep 0.05
  done
  return 1
}

start_session h 80 25 || { fail "no shell in tmux"; exit 1; }
tm send-keys -t h "echo MARKER-'BEFORE'" Enter
wait_for h MARKER-BEFORE >/dev/null
type_line h "sh -c 'echo \$\$ > $work/pid; exec $host $tree $big $log'; echo EX'IT'=\$?"

# A: the first window, with its mask; another thread's Pick meanwhile.
wait_for h 'Enter mask:' 10 >/dev/null || { fail "A: the picker did not come up"; exit 1; }
sleep 0.3
first=$(window h)
[[ $(capture h) == *"$(dos_of "$tree")\\*.TXT"* ]] && pass "A: the field opens with its mask" ||
  fail "A: the field: $(capture h | grep 'Enter mask')"
sleep 0.8  # the other thread tries at 0.5 s
tm send-keys -t h Escape
logged A || fail "A: no line"
[[ $(log_line A) == "A cancelled concurrent=another pick is running" ]] &&
  pass "A: Esc cancels; a Pick from another thread meanwhile is refused" || fail "A: $(log_line A)"

# B: the device cannot be opened: that call's error, and the host goes on.
logged B || fail "B: no line"
[[ $(log_line B) == "B not-run error=cannot open the terminal /dev/no-such-terminal: "* ]] &&
  pass "B: an unopenable device is the call's error" || fail "B: $(log_line B)"

# C: the same options as A: the same whole window, after a cancelled pick.
if wait_window h "$first"; then
  pass "C: after a cancelled pick the window is drawn whole"
else
  fail "C: the window differs from the first"
  diff <(echo "$first") <(window h) | head -20
fi
tm send-keys -t h Enter
wait_for h 'ALPHA' 5 >/dev/null
tm send-keys -t h Enter
logged C || fail "C: no line"
[[ $(log_line C) == "C picked $tree/ALPHA.TXT" ]] && pass "C: a file picked" || fail "C: $(log_line C)"

# D: its own mask; after a pick that ended on a file, the whole window again,
# which differs from the first in the mask field alone.
txt='\*.TXT' dat='\*.DAT'
want_d=${first//"$txt"/$dat}
if wait_window h "$want_d"; then
  pass "D: after a picked file the window is drawn whole, with D's own mask"
else
  fail "D: the window is not the first with *.DAT"
  diff <(echo "$want_d") <(window h) | head -20
fi
tm send-keys -t h 'C-\'
logged D || fail "D: no line"
[[ $(log_line D) == "D break" ]] && pass "D: the break ends the pick, and the host goes on" ||
  fail "D: $(log_line D)"

# E: SIGTERM in a pick ends the pick; the host's handler, mask and modes stay.
wait_for h 'Enter mask:' 5 >/dev/null || fail "E: no window"
kill -TERM "$(cat "$work/pid")"
logged E || fail "E: no line"
[[ $(log_line E) == "E signal 15 handler=kept mask=kept modes=kept" ]] &&
  pass "E: SIGTERM ends the pick; the host's handler, mask and modes are its own again" ||
  fail "E: $(log_line E)"

# F: Enter and the break together: the break is read by the load's idle call.
wait_for h 'Enter mask:' 5 >/dev/null || fail "F: no window"
sleep 0.2
tm send-keys -t h Enter 'C-\'
logged F || fail "F: no line"
[[ $(log_line F) == "F break threads=1" ]] &&
  pass "F: a break during a long load returns through Pick, no thread left behind" ||
  fail "F: $(log_line F)"

if wait_for h 'EXIT=' 5 >/dev/null; then
  [[ $(exit_code_of h) == 0 && $(capture h) == *"HOST DONE"* ]] && pass "the host ends as it means to" ||
    fail "the host's end: $(capture h | tail -n 5)"
  expect_restored h "after six picks"
else
  fail "the host did not end"
fi

echo "$failures failure(s)"
[[ $failures -eq 0 ]]
