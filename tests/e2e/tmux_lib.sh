# Helpers for the end-to-end tests: a private tmux server, panes polled for
# what a person would see. Source it after setting `sock` (the server's name)
# and `work` (a scratch directory); both go away when the script ends.
tm() { tmux -u -L "$sock" -f /dev/null "$@"; }
cleanup() {
  tm kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# A terminal type with 16 colours, so bright colours show as such.
term_type=tmux-256color
infocmp "$term_type" >/dev/null 2>&1 || term_type=screen-256color

# Starts a detached session running a plain shell in a pane of the given size.
start_session() {  # name cols rows
  tm start-server \; set -g default-terminal "$term_type" \; \
    new-session -d -s "$1" -x "$2" -y "$3" -e LANG=C.UTF-8 "bash --norc --noprofile" || return 1
  tm send-keys -t "$1" "PS1='$ '; echo SHELL-'UP'" Enter
  wait_for "$1" 'SHELL-UP' 10
}

capture() { tm capture-pane -p -t "$1"; }
capture_e() { tm capture-pane -p -e -t "$1"; }
row() { capture "$1" | sed -n "${2}p"; }
row_e() { capture_e "$1" | sed -n "${2}p"; }
flags() { tm display -p -t "$1" "$2"; }

# Polls the pane until a line holds the text (fixed string).
wait_for() {  # session text [seconds]
  local i
  for ((i = 0; i < ${3:-10} * 20; i++)); do
    capture "$1" | grep -qF -- "$2" && return 0
    sleep 0.05
  done
  echo "--- timed out waiting for '$2'; the pane shows:"
  capture "$1"
  return 1
}

# A host path as the mask field shows it: C:\ and the path upper-cased, with
# "\" between its parts (the fixtures' names are 8.3-shaped).
dos_of() { echo "C:\\$(echo "${1#/}" | tr 'a-z/' 'A-Z\\')"; }

# In a picker waiting at its mask: takes the mask, waits for `listed` to show
# in the list, then moves the bar n entries down from the list's first line
# (row 4) and checks that it is on name.
bar_down_to() {  # session n name listed
  tm send-keys -t "$1" Enter
  wait_for "$1" "$4" 5 >/dev/null || return 1
  local i
  for ((i = 0; i < $2; i++)); do tm send-keys -t "$1" Down; done
  wait_sgr "$1" $((4 + $2)) "$3" "97 41 0" 5
}

# Types a command line into the shell. Texts the tests wait for are quoted
# apart in the command (EX'IT'=), so only the command's output matches.
type_line() { tm send-keys -t "$1" -l -- "$2" && tm send-keys -t "$1" Enter; }

# Applies the parameters of one SGR sequence ("1;31"; "" resets) to fg, bg,
# blink, bold and rev.
sgr_apply() {  # parameters
  local p ps
  IFS=';' read -ra ps <<<"${1:-0}"
  for p in "${ps[@]:-0}"; do
    case $p in
      0 | '') fg=39 bg=49 blink=0 bold=0 rev=0 ;;
      1) bold=1 ;;
      22) bold=0 ;;
      5) blink=1 ;;
      25) blink=0 ;;
      7) rev=1 ;;
      27) rev=0 ;;
      3[0-7] | 9[0-7] | 39) fg=$p ;;
      4[0-7] | 10[0-7] | 49) bg=$p ;;
    esac
  done
}

# The attributes in effect after every SGR sequence of a text: sets fg, bg,
# blink, bold and rev (declare them local in the caller).
sgr_walk() {  # text
  local rest=$1 re=$'\e\\[([0-9;]*)m'
  fg=39 bg=49 blink=0 bold=0 rev=0
  while [[ $rest =~ $re ]]; do
    rest=${rest#*"${BASH_REMATCH[0]}"}
    sgr_apply "${BASH_REMATCH[1]}"
  done
}

# The colour state (foreground, background, blink) in effect where `text`
# first starts in a capture with escape sequences.
sgr_at() {  # line text
  local fg bg blink bold rev
  sgr_walk "${1%%"$2"*}"
  echo "$fg $bg $blink"
}

# The capture with escape sequences from the top up to where `text` starts on
# a row (tmux carries the attributes over from line to line); fails when the
# row does not hold it.
capture_before() {  # session row text
  local above="" line
  (($2 > 1)) && above=$(capture_e "$1" | sed -n "1,$(($2 - 1))p")
  line=$(row_e "$1" "$2")
  [[ $line == *"$3"* ]] || return 1
  echo "$above${line%%"$3"*}"
}

# The colours of `text` on a row.
sgr_of() {  # session row text
  local before fg bg blink bold rev
  before=$(capture_before "$1" "$2" "$3") || { echo "absent"; return; }
  sgr_walk "$before"
  echo "$fg $bg $blink"
}

# Whether `text` on a row shows in reverse video and bold: "rev bold", each 0
# or 1.
video_of() {  # session row text
  local before fg bg blink bold rev
  before=$(capture_before "$1" "$2" "$3") || { echo "absent"; return; }
  sgr_walk "$before"
  echo "$rev $bold"
}

expect_sgr() {  # session row text "fg bg blink" what
  local got
  got=$(sgr_of "$1" "$2" "$3")
  [[ $got == "$4" ]] && pass "$5" || fail "$5: colours '$got', expected '$4'"
}

# Polls until `text` on a row carries the colours (the program has caught up).
wait_sgr() {  # session row text "fg bg blink" [seconds]
  local i
  for ((i = 0; i < ${5:-5} * 20; i++)); do
    [[ $(sgr_of "$1" "$2" "$3") == "$4" ]] && return 0
    sleep 0.05
  done
  return 1
}

# The shell's exit code line of the last run, once it is shown.
exit_code_of() {  # session
  capture "$1" | grep -o 'EXIT=[0-9]*' | tail -n 1 | cut -d= -f2
}

# Whether the terminal modes a program may change are back to the shell's.
expect_restored() {  # session what
  local m
  m=$(flags "$1" '#{alternate_on} #{keypad_flag} #{cursor_flag} #{mouse_standard_flag} #{mouse_sgr_flag}')
  [[ $m == "0 0 1 0 0" ]] && pass "$2: modes given back" || fail "$2: modes '$m'"
  # Lists whichever of the shell's usual modes is off; nothing when all are on.
  type_line "$1" "echo STTY-\$(stty -a | tr -s ' ;' '\\n\\n' | grep -x -- '-icanon\\|-echo\\|-isig\\|-icrnl\\|-opost\\|-ixon' | tr -d '\\n')-'DONE'"
  if wait_for "$1" 'STTY--DONE' 5 >/dev/null; then
    pass "$2: line discipline restored"
  else
    fail "$2: line discipline: $(capture "$1" | grep STTY- | tail -n 1)"
  fi
}

# After the program was asked to end: its exit code, the shell's screen back
# and the terminal's modes given back.
expect_end() {  # session code what
  if wait_for "$1" 'EXIT=' 5 >/dev/null; then
    [[ $(exit_code_of "$1") == "$2" ]] && pass "$3: exit code $2" || fail "$3: exit code $(exit_code_of "$1")"
    [[ $(capture "$1") == *MARKER-BEFORE* ]] && pass "$3: shell screen back" || fail "$3: shell screen lost"
    expect_restored "$1" "$3"
  else
    fail "$3: the program did not end"
  fi
}
