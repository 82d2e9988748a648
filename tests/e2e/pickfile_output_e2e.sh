#!/usr/bin/env bash
# pickfile --output FILE, started as the only program of a terminal (as an
# external file chooser starts it: xterm -e pickfile --output FILE), whose
# standard output nobody reads: the file holds the answer once the pick ends
# and not before; a cancelled pick leaves it empty; the break key and SIGTERM
# leave it as it was; a relative FILE stays where the pick started; a
# descriptor the shell opened with >> (/dev/stdout, /dev/fd/3) is appended to.
# Argument: the build directory.
set -u

build=$(cd "${1:?usage: pickfile_output_e2e.sh BUILD_DIR}" && pwd)
pf="$build/pickfile"
[[ -x $pf ]] || { echo "no pickfile at $pf"; exit 1; }

sock="pk-e2e-output-$$-$RANDOM"
work=$(mktemp -d /tmp/pkXXXXXX)
source "$(dirname "$0")/tmux_lib.sh"

# In list order: . .. CMAKEL~1.TXT sub (holding inner.c).
tree="$work/tree"
mkdir -p "$tree/sub"
: >"$tree/CMakeLists.txt"
: >"$tree/sub/inner.c"

# A session whose only program is the command, run through a wrapper that
# keeps its pid in pid.<name> and its exit status in status.<name>.
cat >"$work/run.sh" <<'RUN'
#!/bin/sh
dir=$1 name=$2
shift 2
sh -c 'echo $$ >"$0"; exec "$@"' "$dir/pid.$name" "$@"
echo $? >"$dir/status.$name"
RUN
chmod +x "$work/run.sh"
start_alone() {  # name command...
  local name=$1
  shift
  tm start-server \; set -g default-terminal "$term_type" \; \
    new-session -d -s "$name" -x 80 -y 25 -e LANG=C.UTF-8 -c "$work" "$work/run.sh" "$work" "$name" "$@" ||
    return 1
  wait_for "$name" 'Enter mask:' 10 >/dev/null
}
# Waits for the program to end; prints its exit status.
status_of() {  # name
  local i
  for ((i = 0; i < 100; i++)); do
    [[ -s $work/status.$1 ]] && { cat "$work/status.$1"; return; }
    sleep 0.05
  done
  echo "running"
}
list_up() { tm send-keys -t "$1" Enter && wait_for "$1" 'CMAKEL~1' 5 >/dev/null; }
bytes_of() { od -An -c "$1" 2>/dev/null | tr -s ' ' | head -c 200; }

answer="$work/answer.txt"

# ---- A file picked: the answer appears only when the pick ends.
if start_alone pick "$pf" --output "$answer" "$tree" && list_up pick; then
  [[ ! -e $answer ]] && pass "nothing written while the pick runs" || fail "written early: $(bytes_of "$answer")"
  tm send-keys -t pick Down Down Enter
  st=$(status_of pick)
  [[ $st == 0 ]] && pass "picked: exit 0" || fail "picked: status $st"
  cmp -s "$answer" <(printf '%s\n' "$tree/CMakeLists.txt") && pass "the file holds the real path" ||
    fail "picked: $(bytes_of "$answer")"
  [[ $(ls -A "$work" | grep -v '^pid\.\|^status\.\|^run\.sh$') == $'answer.txt\ntree' ]] &&
    pass "no temporary file left" || fail "left: $(ls -A "$work" | tr '\n' ' ')"
else
  fail "--output pick: no start"
fi

# ---- Cancelled: the file is left empty, whatever it held.
echo "an older answer" >"$answer"
if start_alone esc "$pf" --output "$answer" "$tree" && list_up esc; then
  tm send-keys -t esc Escape
  st=$(status_of esc)
  [[ $st == 1 && -f $answer && ! -s $answer ]] && pass "cancelled: exit 1, the file empty" ||
    fail "cancelled: status $st, $(bytes_of "$answer")"
fi
rm -f "$answer"
if start_alone escmask "$pf" --output "$answer" "$tree"; then
  tm send-keys -t escmask Escape
  st=$(status_of escmask)
  [[ $st == 1 && -f $answer && ! -s $answer ]] && pass "cancelled at the mask: the file made, empty" ||
    fail "cancelled at the mask: status $st, $(ls -l "$answer" 2>&1)"
fi

# ---- The break key and SIGTERM: the file as it was.
for how in break term; do
  echo "kept" >"$answer"
  start_alone "$how" "$pf" --output "$answer" "$tree" ||
    { fail "$how: no start"; continue; }
  list_up "$how"
  if [[ $how == break ]]; then tm send-keys -t "$how" 'C-\'; want=130; else kill -TERM "$(cat "$work/pid.$how")"; want=143; fi
  st=$(status_of "$how")
  [[ $st == "$want" && $(cat "$answer") == kept ]] && pass "$how: exit $want, the file untouched" ||
    fail "$how: status $st, $(bytes_of "$answer")"
done

# ---- A relative FILE is where the pick started, though the pick moved; the
# picker's standard output stays empty.
if start_alone rel sh -c "cd $work && exec \"\$0\" \"\$@\" >$work/stdout.txt" "$pf" --output rel.txt tree && list_up rel; then
  tm send-keys -t rel Down Down Down Enter
  wait_for rel 'inner' 5 >/dev/null
  tm send-keys -t rel Down Down Enter
  st=$(status_of rel)
  [[ $st == 0 ]] && cmp -s "$work/rel.txt" <(printf '%s\n' "$tree/sub/inner.c") && [[ ! -e $tree/sub/rel.txt ]] &&
    pass "a relative FILE stays where the pick started" || fail "relative: status $st, $(bytes_of "$work/rel.txt")"
  [[ -f $work/stdout.txt && ! -s $work/stdout.txt ]] && pass "nothing on standard output" ||
    fail "standard output: $(bytes_of "$work/stdout.txt")"
fi

# ---- A descriptor the shell opened with >> is appended to, not replaced.
log="$work/log.txt"
for out in /dev/stdout /dev/fd/3; do
  name="fd${out##*/}"
  echo "an earlier line" >"$log"
  if start_alone "$name" sh -c "exec \"\$0\" \"\$@\" >>$log 3>>$log" "$pf" --output "$out" "$tree" &&
    list_up "$name"; then
    tm send-keys -t "$name" Down Down Enter
    st=$(status_of "$name")
    [[ $st == 0 ]] && cmp -s "$log" <(printf 'an earlier line\n%s\n' "$tree/CMakeLists.txt") &&
      pass "--output $out >>log appends" || fail "--output $out: status $st, $(bytes_of "$log")"
  else
    fail "--output $out: no start"
  fi
done
rm -f "$log"

echo "$failures failure(s)"
[[ $failures -eq 0 ]]
