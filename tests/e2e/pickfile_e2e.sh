#!/usr/bin/env bash
# build/pickfile from a shell, as people use it: the answer captured with
# $(...), the real name behind an alias, names with a space, an accent or a
# newline, -0, Esc, the break key and SIGINT in the field and the list,
# SIGTERM, --cd, a start PATH with a pattern, a pipe in and a file out, and
# the refusals (usage, no terminal, too small). Argument: the build directory.
set -u

build=$(cd "${1:?usage: pickfile_e2e.sh BUILD_DIR}" && pwd)
pf="$build/pickfile"
[[ -x $pf ]] || { echo "no pickfile at $pf"; exit 1; }

sock="pk-e2e-pickfile-$$-$RANDOM"
work=$(mktemp -d /tmp/pkXXXXXX)  # 8.3-shaped, so the mask shows it as it is
source "$(dirname "$0")/tmux_lib.sh"

# The fixture, in list order: . .. café.txt CMAKEL~1.TXT main.cpp MYFILE~1.TXT
# NEW_LI~1.TXT notes.md sub util.cpp (list rows 4 to 13).
tree="$work/tree"
mkdir -p "$tree/sub"
for f in café.txt CMakeLists.txt main.cpp "my file.txt" $'new\nline.txt' notes.md util.cpp; do
  : >"$tree/$f"
done
: >"$tree/sub/inner.c"
dos=$(dos_of "$tree")  # the fixture as the mask field shows it

# Starts a command line in the session's shell and waits for the mask field.
# Its pid is in $work/pid.<session>; the line ends by showing EXIT=<code>.
launch() {  # session command-line
  type_line "$1" "clear; echo MARKER-'BEFORE'; $2; echo \"EX\"\"IT=\$? [\$out]\""
  wait_for "$1" 'Enter mask:' 10 >/dev/null
}
# pickfile with arguments, its pid recorded, its answer in $out.
pick_cmd() {  # session args...
  local s=$1
  shift
  echo "cd $work && out=\$(sh -c 'echo \$\$ > $work/pid.$s; exec \"\$0\" \"\$@\"' $pf $*)"
}
pid_of() { cat "$work/pid.$1"; }
# The last EXIT= line: "EXIT=<code> [<answer>]".
result() { capture "$1" | grep -F 'EXIT=' | tail -n 1; }
done_with() {  # session: waits for the end
  wait_for "$1" 'EXIT=' 5 >/dev/null
}
# Takes the mask, then moves the bar n entries down and checks it is on name.
bar_to() { bar_down_to "$1" "$2" "$3" 'CMAKEL~1'; }  # session n name

start_session main 80 25 || { fail "no shell in tmux"; exit 1; }

# ---- Enter on a file: its real host path, whatever the list showed.
picks=(
  "3|CMAKEL~1|$tree/CMakeLists.txt|a long name comes back real"
  "5|MYFILE~1|$tree/my file.txt|a name with a space"
  "2|café|$tree/café.txt|a name with an accent"
)
for p in "${picks[@]}"; do
  IFS='|' read -r n shown want what <<<"$p"
  if launch main "$(pick_cmd main tree)" && bar_to main "$n" "$shown"; then
    tm send-keys -t main Enter
    done_with main
    [[ $(result main) == "EXIT=0 [$want]" ]] && pass "$what" || fail "$what: $(result main)"
  else
    fail "$what: no pick"
  fi
done
expect_restored main "after picks"

# ---- -0: the bytes of a name that holds a newline, NUL-ended.
if launch main "cd $work && $pf -0 tree >$work/nul.out; out=" && bar_to main 6 "NEW_LI~1"; then
  tm send-keys -t main Enter
  done_with main
  if [[ $(result main) == "EXIT=0 []" ]] && cmp -s "$work/nul.out" <(printf '%s\0' "$tree/new"$'\n'"line.txt"); then
    pass "-0 gives the name's bytes and a NUL"
  else
    fail "-0: $(result main), $(od -c "$work/nul.out" | head -3)"
  fi
else
  fail "-0: no pick"
fi

# ---- Standard input a pipe, standard output a file.
if launch main "cd $work && echo input | $pf tree >$work/file.out; out=" && bar_to main 4 "main"; then
  tm send-keys -t main Enter
  done_with main
  [[ $(result main) == "EXIT=0 []" ]] && cmp -s "$work/file.out" <(printf '%s\n' "$tree/main.cpp") &&
    pass "a pipe in, a file out" || fail "pipe and file: $(result main), $(cat "$work/file.out")"
else
  fail "pipe and file: no pick"
fi

# ---- Esc: exit 1 and nothing, in the list and at the mask field.
if launch main "$(pick_cmd main tree)" && bar_to main 0 "."; then
  tm send-keys -t main Escape
  done_with main
  [[ $(result main) == "EXIT=1 []" ]] && pass "Esc in the list: 1 and no answer" || fail "Esc in the list: $(result main)"
fi
if launch main "$(pick_cmd main tree)"; then
  tm send-keys -t main Escape
  done_with main
  [[ $(result main) == "EXIT=1 []" ]] && pass "Esc at the mask: 1 and no answer" || fail "Esc at the mask: $(result main)"
fi

# ---- The break key and SIGINT, at the mask field and in the list: 130 at
# once, the terminal given back.
for how in key signal; do
  for place in mask list; do
    what="break by $how at the $place"
    launch main "$(pick_cmd main tree)" || { fail "$what: no start"; continue; }
    [[ $place == list ]] && { bar_to main 1 ".." || fail "$what: no list"; }
    if [[ $how == key ]]; then tm send-keys -t main 'C-\'; else kill -INT "$(pid_of main)"; fi
    expect_end main 130 "$what"
    [[ $(result main) == "EXIT=130 []" ]] && pass "$what: no answer" || fail "$what: $(result main)"
  done
done

# ---- SIGTERM ends it with 143, the terminal given back.
if launch main "$(pick_cmd main tree)" && bar_to main 1 ".."; then
  kill -TERM "$(pid_of main)"
  expect_end main 143 "SIGTERM"
fi

# ---- --cd: the directory walked into, after Esc.
if launch main "$(pick_cmd main --cd tree)" && bar_to main 8 "sub"; then
  tm send-keys -t main Enter
  wait_for main "inner" 5 >/dev/null
  tm send-keys -t main Escape
  done_with main
  [[ $(result main) == "EXIT=0 [$tree/sub]" ]] && pass "--cd answers the directory walked into" ||
    fail "--cd: $(result main)"
fi

# ---- A start PATH with a pattern: the mask shows it, the list only its matches.
for arg in "'tree/*.cpp'" "'~/tree/*.cpp'"; do
  launch main "HOME=$work; $(pick_cmd main "$arg")" || { fail "pattern $arg: no start"; continue; }
  [[ $(row main 2) == "│Enter mask: $dos\\*.CPP "*"│" ]] && pass "pattern $arg in the mask field" ||
    fail "pattern $arg: $(row main 2)"
  tm send-keys -t main Enter
  if wait_for main "util" 5 >/dev/null; then
    [[ $(row main 4) == "│  main     .cpp"* && $(row main 5) == "│  util     .cpp"* && $(row main 6) == "│      "*"║"* ]] &&
      pass "pattern $arg lists its matches only" || fail "pattern $arg list: $(capture main | sed -n 4,6p)"
  else
    fail "pattern $arg: no list"
  fi
  tm send-keys -t main Escape
  done_with main
done

# ---- A terminal too small: refused with the reason, exit 2, nothing out.
start_session small 70 20 || fail "no small session"
type_line small "clear; echo MARKER-'BEFORE'; out=\$($pf $tree); echo \"EX\"\"IT=\$? [\$out]\""
if done_with small; then
  [[ $(result small) == "EXIT=2 []" ]] && pass "too small: 2 and no answer" || fail "too small: $(result small)"
  tm capture-pane -p -J -t small | grep -qF "pickfile: the screen needs at least 80 columns and 25 rows; this terminal has 70 columns and 20 rows" &&
    pass "too small: the reason" || fail "too small: $(capture small)"
else
  fail "too small: did not end"
fi

# ---- The conventions of a command, without a terminal.
help=$("$pf" --help)
rc=$?
[[ $rc == 0 && $help == "Usage: pickfile [OPTION]... [PATH]"* ]] && pass "--help: usage on standard output, 0" ||
  fail "--help: $rc"
[[ $("$pf" --version) == "pickfile "[0-9]* ]] && pass "--version" || fail "--version: $("$pf" --version)"
out=$("$pf" --bogus 2>"$work/err")
rc=$?
[[ $rc == 2 && -z $out && $(cat "$work/err") == "pickfile: unknown option '--bogus'; try 'pickfile --help'" ]] &&
  pass "a bad option: one line, 2" || fail "bad option: $rc [$out] $(cat "$work/err")"
out=$(setsid -w "$pf" "$tree" </dev/null 2>"$work/err")
rc=$?
[[ $rc == 2 && -z $out && $(wc -l <"$work/err") == 1 && $(cat "$work/err") == "pickfile: cannot open the terminal /dev/tty: "* ]] &&
  pass "no terminal: said so, 2" || fail "no terminal: $rc [$out] $(cat "$work/err")"
out=$("$pf" "$work/nothing-here" 2>"$work/err")
rc=$?
[[ $rc == 2 && $(cat "$work/err") == "pickfile: cannot start in $work/nothing-here: No such file or directory" ]] &&
  pass "a PATH that names nothing: 2 before any screen" || fail "missing PATH: $rc $(cat "$work/err")"

echo "$failures failure(s)"
[[ $failures -eq 0 ]]
