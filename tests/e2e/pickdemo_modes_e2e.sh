#!/usr/bin/env bash
# pickdemo's terminal modes in tmux (extended-keys on, so tmux honours
# modifyOtherKeys): while it runs the pane has the alternate screen, SGR
# mouse reports, bracketed paste and modifyOtherKeys on; after every way out
# (normal end, Esc, the break path, SIGTERM, SIGHUP, a fatal signal, a stop
# and the resume) all of them are off again. Then keys pasted while it ends:
# the exit code and the restore survive them. Argument: the build directory.
set -u

build=$(cd "${1:?usage: pickdemo_modes_e2e.sh BUILD_DIR}" && pwd)
demo="$build/pickdemo"
[[ -x $demo ]] || { echo "no pickdemo at $demo"; exit 1; }

sock="pk-e2e-modes-$$-$RANDOM"
work=$(mktemp -d /tmp/pkXXXXXX)
source "$(dirname "$0")/tmux_lib.sh"

# In list order: ., .., ALPHA.TXT, BETA.DAT.
mkdir -p "$work/tree"
: >"$work/tree/ALPHA.TXT"
: >"$work/tree/BETA.DAT"

# A session whose shell leaves bracketed paste alone (readline turns it on
# at its prompt), so the pane shows what the program left; everything the
# program writes is kept in raw.<session>.
start_plain() {  # session
  start_session "$1" 80 25 || return 1
  tm set -s extended-keys on
  tm pipe-pane -t "$1" -o "cat >> $work/raw.$1"
  type_line "$1" "bind 'set enable-bracketed-paste off'; echo MARKER-'BEFORE'"
  wait_for "$1" MARKER-BEFORE >/dev/null
}

# The demo, its pid in pid.<session>, then cat -v, which shows what a paste
# and Ctrl+1 send once the demo has ended.
run_demo() {  # session
  type_line "$1" "cd $work/tree && sh -c 'echo \$\$ > $work/pid.$1; exec $demo'; echo EX'IT'=\$?; cat -v"
  wait_for "$1" 'Enter mask:' 10 >/dev/null
}
pid_of() { cat "$work/pid.$1"; }

expect_modes_on() {  # session what [the byte of raw.<session> to look from]
  local m raw
  m=$(flags "$1" '#{alternate_on} #{mouse_standard_flag} #{mouse_sgr_flag} #{keypad_flag}')
  [[ $m == "1 1 1 1" ]] && pass "$2: alternate screen, keypad and mouse reports on" ||
    fail "$2: modes while running '$m'"
  raw=$(tail -c +"${3:-1}" "$work/raw.$1")
  [[ $raw == *$'\e[?2004h'* && $raw == *$'\e[>4;2m'* ]] &&
    pass "$2: bracketed paste and modifyOtherKeys asked for" ||
    fail "$2: paste or extended keys not asked for"
}

# A paste reaches cat without brackets and Ctrl+1 sends nothing: paste and
# extended keys are off. cat then ends, and the shell's modes are checked.
expect_input_modes_off() {  # session what
  local shown
  tm set-buffer -b pk "PASTED-TEXT"
  tm paste-buffer -p -b pk -t "$1"
  tm send-keys -t "$1" Enter C-1 Enter
  tm send-keys -t "$1" -l "CAT-DONE"
  tm send-keys -t "$1" Enter
  wait_for "$1" CAT-DONE 5 >/dev/null
  shown=$(capture "$1")
  [[ $shown == *'PASTED-TEXT'* && $shown != *'[200~'* ]] && pass "$2: bracketed paste off" ||
    fail "$2: a paste came bracketed (or not at all)"
  [[ $shown != *'[49;5u'* ]] && pass "$2: extended keys off" || fail "$2: Ctrl+1 came as an extended key"
  tm send-keys -t "$1" C-d
}

# After the demo was asked to end: its code, then every mode off.
expect_way_out() {  # session code what [text the end prints]
  if ! wait_for "$1" "${4:-EXIT=}" 5 >/dev/null; then
    fail "$3: the program did not end"
    return
  fi
  [[ $(exit_code_of "$1") == "$2" ]] && pass "$3: exit code $2" || fail "$3: exit code $(exit_code_of "$1")"
  expect_input_modes_off "$1" "$3"
  expect_restored "$1" "$3"
}

# ---- Each way out.
n=0
for way in end esc break TERM HUP QUIT; do
  n=$((n + 1))
  s="way$n"
  start_plain "$s" && run_demo "$s" || { fail "$way: no start"; continue; }
  expect_modes_on "$s" "$way"
  case $way in
    end)
      tm send-keys -t "$s" Enter
      wait_for "$s" ALPHA 5 >/dev/null
      tm send-keys -t "$s" Down Down Enter
      wait_for "$s" "Press any key to quit" 5 >/dev/null && tm send-keys -t "$s" x
      code=0 ;;
    esc)
      tm send-keys -t "$s" Escape
      wait_for "$s" "Press any key to quit" 5 >/dev/null && tm send-keys -t "$s" x
      code=0 ;;
    break)
      tm send-keys -t "$s" Enter
      wait_for "$s" ALPHA 5 >/dev/null
      tm send-keys -t "$s" 'C-\' Down Down Enter
      wait_for "$s" "Press any key to quit" 5 >/dev/null && tm send-keys -t "$s" x
      code=255 ;;
    *)
      kill -"$way" "$(pid_of "$s")"
      code=$((128 + $(kill -l "$way"))) ;;
  esac
  expect_way_out "$s" "$code" "$way"
done

# ---- A stop gives the modes back; the resume takes them again.
s=stop
if start_plain "$s" && run_demo "$s"; then
  kill -TSTP "$(pid_of "$s")"
  if wait_for "$s" Stopped 5 >/dev/null; then
    pass "stop: the demo stopped"
    type_line "$s" "cat -v"
    expect_input_modes_off "$s" "stopped"
    expect_restored "$s" "stopped"
    sent=$(($(stat -c %s "$work/raw.$s") + 1))
    # Its own marker: the stop itself may have printed an EXIT= line.
    type_line "$s" "fg; echo RESUMED_EX'IT'=\$?; cat -v"
    for _ in $(seq 1 40); do
      [[ $(flags "$s" '#{alternate_on}') == 1 ]] && break
      sleep 0.05
    done
    expect_modes_on "$s" "resumed" "$sent"
    tm send-keys -t "$s" Escape
    wait_for "$s" "Press any key to quit" 5 >/dev/null && tm send-keys -t "$s" x
    expect_way_out "$s" 0 "after the resume" RESUMED_EXIT=
  else
    fail "stop: the demo did not stop"
  fi
else
  fail "stop: no start"
fi

# ---- Keys pasted while the demo ends (^C and ^Z right behind its last key)
# neither change its exit code nor keep the restore from the terminal. The
# shell loop traps the signals those keys raise once the demo has given the
# terminal back, so its own reports survive them.
runs=20
tm new-session -d -s burst -x 80 -y 25 -e LANG=C.UTF-8 \
  "cd $work/tree; trap : INT QUIT TSTP; for i in \$(seq $runs); do $demo; echo \$? >> $work/codes; \
   while [ ! -e $work/go.\$i ]; do sleep 0.02; done; done; sleep 5"
bad_code=0 bad_modes=0
for i in $(seq 1 $runs); do
  if ! wait_for burst 'Enter mask:' 10 >/dev/null; then
    fail "burst $i: no start"
    break
  fi
  tm send-keys -t burst Escape
  wait_for burst "Press any key to quit" 5 >/dev/null
  tm send-keys -t burst x C-c C-z C-c C-z C-c C-c C-z C-c
  for _ in $(seq 1 100); do
    [[ $(wc -l 2>/dev/null <"$work/codes" || echo 0) -ge $i ]] && break
    sleep 0.02
  done
  [[ $(sed -n "${i}p" "$work/codes") == 0 ]] || bad_code=$((bad_code + 1))
  [[ $(flags burst '#{alternate_on} #{cursor_flag} #{mouse_standard_flag}') == "0 1 0" ]] ||
    bad_modes=$((bad_modes + 1))
  : >"$work/go.$i"
done
((bad_code == 0)) && pass "keys during the exit: $runs runs ended with 0" ||
  fail "keys during the exit: $bad_code of $runs runs ended otherwise ($(tr '\n' ' ' <"$work/codes"))"
((bad_modes == 0)) && pass "keys during the exit: the terminal was restored every time" ||
  fail "keys during the exit: $bad_modes of $runs runs left the alternate screen, cursor or mouse"

echo "$failures failure(s)"
[[ $failures -eq 0 ]]
