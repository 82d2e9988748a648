#!/usr/bin/env bash
# pickfile as a new user meets it: an unprivileged user's login bash, in a
# home directory whose parent that user cannot list (as /home often is), a
# file with a long name picked from the list: the answer is that file's real
# path. Argument: the build directory.
set -u

build=$(cd "${1:?usage: pickfile_home_e2e.sh BUILD_DIR}" && pwd)
[[ -x $build/pickfile ]] || { echo "no pickfile at $build/pickfile"; exit 1; }
command -v setpriv >/dev/null || { echo "skipped: no setpriv to become another user"; exit 0; }

sock="pk-e2e-home-$$-$RANDOM"
work=$(mktemp -d /tmp/pkXXXXXX)
source "$(dirname "$0")/tmux_lib.sh"

# The build directory may be where nobody cannot reach: a copy of its own.
chmod 755 "$work"
mkdir -p "$work/bin" "$work/homes/ann"
cp "$build/pickfile" "$work/bin/pickfile"
# In list order: . .. notes.txt QUARTE~1.TXT
: >"$work/homes/ann/notes.txt"
: >"$work/homes/ann/Quarterly Report 2024.txt"
chown -R 65534:65534 "$work/homes/ann"
chmod 700 "$work/homes/ann"
chmod 711 "$work/homes"
home="$work/homes/ann"

tm start-server \; set -g default-terminal "$term_type" \; \
  new-session -d -s ann -x 80 -y 25 \
  "setpriv --reuid=65534 --regid=65534 --clear-groups env -i HOME=$home TERM=$term_type LANG=C.UTF-8 bash --login" ||
  { fail "no session"; exit 1; }
type_line ann "PATH=$work/bin:\$PATH; cd; PS1='$ '; echo \"ID-\$(id -u)-\$PWD-\"'UP'"
if wait_for ann "ID-65534-$home-UP" 10 >/dev/null; then
  pass "a login bash as nobody, at home"
else
  fail "no login shell as nobody: $(capture ann)"
  exit 1
fi

type_line ann "clear; echo MARKER-'BEFORE'; out=\$(pickfile); echo \"EX\"\"IT=\$? [\$out]\""
if wait_for ann 'Enter mask:' 10 >/dev/null; then
  dos=$(dos_of "$home")
  [[ $(row ann 2) == "│Enter mask: $dos\\*.*"* ]] && pass "the mask shows the home directory" ||
    fail "mask: $(row ann 2)"
  tm send-keys -t ann Enter
  wait_for ann 'QUARTE~1' 5 >/dev/null
  tm send-keys -t ann Down Down Down
  wait_sgr ann 7 "QUARTE~1" "97 41 0" 5 || fail "the bar did not reach QUARTE~1.TXT"
  tm send-keys -t ann Enter
  expect_end ann 0 "the pick"
  got=$(capture ann | grep -F 'EXIT=' | tail -n 1)
  [[ $got == "EXIT=0 [$home/Quarterly Report 2024.txt]" ]] && pass "the long name comes back real" ||
    fail "answer: $got"
else
  fail "no pick as nobody: $(capture ann)"
fi

echo "$failures failure(s)"
[[ $failures -eq 0 ]]
