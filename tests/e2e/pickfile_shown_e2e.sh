#!/usr/bin/env bash
# build/pickfile answers the entry the bar was on, whatever another program
# does beside it while the list shows: a file removed before the chosen one
# shifts its neighbours' aliases, yet Enter gives the chosen file; the chosen
# file itself removed is told and exits 1; a directory made before the chosen
# one does not change the directory Enter goes into. Argument: the build
# directory.
set -u

build=$(cd "${1:?usage: pickfile_shown_e2e.sh BUILD_DIR}" && pwd)
pf="$build/pickfile"
[[ -x $pf ]] || { echo "no pickfile at $pf"; exit 1; }

sock="pk-e2e-shown-$$-$RANDOM"
work=$(mktemp -d /tmp/pkXXXXXX)  # 8.3-shaped, so the mask shows it as it is
source "$(dirname "$0")/tmux_lib.sh"

# A fresh fixture for each run, in list order: . .. REPORT~1.LOG REPORT~2.LOG
# REPORT~3.LOG (list rows 4 to 8), or . .. PROJEC~1 PROJEC~2 (rows 4 to 7).
logs() {
  rm -rf "$work/tree" && mkdir -p "$work/tree"
  local m
  for m in 01 02 03; do : >"$work/tree/report-2024-$m.log"; done
}
projects() {
  rm -rf "$work/tree" && mkdir -p "$work/tree/Project Beta" "$work/tree/Project Gamma"
}
tree="$work/tree"

# Runs pickfile in the fixture, the answer in $out; the line ends by showing
# EXIT=<code> [<answer>] and whatever pickfile said on standard error.
launch() {  # session args...
  local s=$1
  shift
  type_line "$s" "clear; echo MARKER-'BEFORE'; cd $work && out=\$($pf $* tree); echo \"EX\"\"IT=\$? [\$out]\""
  wait_for "$s" 'Enter mask:' 10 >/dev/null
}
result() { capture "$1" | grep -F 'EXIT=' | tail -n 1; }

start_session main 80 25 || { fail "no shell in tmux"; exit 1; }

# ---- With the bar on REPORT~2.LOG (report-2024-02.log), a file is removed:
# the one before it, which shifts the aliases (the chosen one is still given),
# or the chosen one (told on standard error, exit 1, no other file given).
cases=(
  "01|EXIT=0 [$tree/report-2024-02.log]||a file removed beside the chosen one"
  "02|EXIT=1 []|the chosen file $(dos_of "$tree")\\REPORT~2.LOG is no longer there|the chosen file removed"
)
for c in "${cases[@]}"; do
  IFS='|' read -r gone want said what <<<"$c"
  logs
  if launch main && bar_down_to main 3 "REPORT~2" "REPORT~1"; then
    rm "$tree/report-2024-$gone.log"
    tm send-keys -t main Enter
    wait_for main 'EXIT=' 5 >/dev/null
    [[ $(result main) == "$want" ]] && pass "$what: $want" || fail "$what: $(result main)"
    if [[ -n $said ]]; then
      capture main | grep -qF -- "$said" && pass "$what: said on standard error" ||
        fail "$what: no message; the pane shows: $(capture main)"
    fi
    expect_restored main "$what"
  else
    fail "$what: no pick"
  fi
done

# ---- A directory made before the chosen one: Enter goes into Beta still.
projects
if launch main --cd && bar_down_to main 2 "PROJEC~1" "PROJEC~2"; then
  mkdir "$tree/Project Alpha"
  tm send-keys -t main Enter
  wait_for main "$(dos_of "$tree")\\PROJEC~1\\*.*" 5 >/dev/null
  tm send-keys -t main Escape
  wait_for main 'EXIT=' 5 >/dev/null
  [[ $(result main) == "EXIT=0 [$tree/Project Beta]" ]] &&
    pass "a directory made beside the chosen one: the chosen one is entered" ||
    fail "a directory made beside the chosen one: $(result main)"
else
  fail "directory made beside: no pick"
fi

echo "$failures failure(s)"
((failures == 0))
