#!/usr/bin/env bash
# Installs the Debian package that cpack made into this machine with apt-get,
# checks that it works from the installed paths (the programs from PATH, the
# man page, a consumer built against /usr), removes it with --purge and
# checks that every path it brought is gone. Needs root.
#
#   scripts/check_deb.sh BUILD_DIR     (after cpack -G DEB there)
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: check_deb.sh BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

debs=("$build"/pickfile_*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || { echo "want one pickfile_*.deb in $build: ${debs[*]}"; exit 1; }
deb=${debs[0]}
dpkg-query -W -f='${Status}' pickfile 2>/dev/null | grep -q "install ok installed" &&
  { echo "a pickfile package is installed already; this check would remove it"; exit 1; }

echo "-- $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libstdc++6 libtinfo6; do
  [[ $depends == *"$lib"* ]] && pass "declares $lib" || fail "Depends lacks $lib"
done
version=$(dpkg-deb -f "$deb" Version)

# Every path the package holds, and which of them the machine had before.
dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|; s|/$||' | grep -v '^$' | sort -u >"$work/paths"
while read -r p; do [[ -e $p ]] && echo "$p"; done <"$work/paths" >"$work/before"
has() { grep -qx -- "$1" "$work/paths"; }

echo "-- apt-get install"
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y -q "$deb" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: the package does not install"
  exit 1
fi
pass "installed"

# From PATH, as a user would, not from the build tree.
cd "$work" || exit 1
[[ $(command -v pickdemo) == /usr/bin/pickdemo ]] && pass "pickdemo on PATH" ||
  fail "pickdemo on PATH: '$(command -v pickdemo)'"
msg=$(pickdemo </dev/null 2>&1)
code=$?
[[ $code == 1 && $msg == *"must be a terminal"* ]] && pass "pickdemo starts and says it needs a terminal" ||
  fail "pickdemo without a terminal: code $code, '$msg'"

# The pickfile command and its man page come with cmd/pickfile.
if [[ -d $root/cmd/pickfile ]]; then
  if has /usr/bin/pickfile; then
    out=$(pickfile --version 2>&1)
    code=$?
    [[ $code == 0 && $out == *"$version"* ]] && pass "pickfile --version: $out" ||
      fail "pickfile --version: code $code, '$out'"
  else
    fail "the package lacks /usr/bin/pickfile"
  fi
  page=$(grep -E '^/usr/share/man/man1/pickfile\.1(\.gz)?$' "$work/paths" || true)
  if [[ -z $page ]]; then
    fail "the package lacks the man page pickfile.1"
  elif [[ ! -e $page ]] && grep -qs '^path-exclude=*/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
    echo "note: this machine's dpkg leaves out man pages (/etc/dpkg/dpkg.cfg.d); man -w not checked"
  else
    found=$(man -w pickfile 2>&1)
    [[ $found == "$page" ]] && pass "man -w pickfile: $found" || fail "man -w pickfile: '$found'"
  fi
else
  echo "note: no cmd/pickfile in this tree, so no pickfile command to check"
fi

# The library as the package lays it out under /usr, found without any hints.
# shellcheck disable=SC2046  # pkg-config's words are meant to be split
if g++ -std=c++20 -Wall -Wextra -Werror "$root/examples/pkg-config/pick_file_call.cpp" \
    $(pkg-config --cflags --libs pickfile) -o "$work/pick_file_call" 2>"$work/pc.err"; then
  msg=$("$work/pick_file_call" </dev/null 2>&1)
  [[ $msg == *"must be a terminal"* ]] && pass "a pkg-config consumer builds against /usr and starts" ||
    fail "the pkg-config consumer: '$msg'"
else
  fail "the pkg-config consumer does not build against /usr: $(head -n 5 "$work/pc.err")"
fi
if cmake -S "$root/examples/find-package" -B "$work/fp" -G Ninja >"$work/fp.log" 2>&1 &&
    cmake --build "$work/fp" >>"$work/fp.log" 2>&1; then
  found=$(sed -n 's/^pickfile_DIR:PATH=//p' "$work/fp/CMakeCache.txt")
  [[ $found == /usr/lib/* ]] && pass "a CMake consumer finds the package in $found and builds" ||
    fail "the CMake consumer found the package at '$found'"
else
  fail "the CMake consumer does not build against /usr: $(tail -n 20 "$work/fp.log")"
fi

echo "-- apt-get remove --purge"
apt-get remove --purge -y -q pickfile >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "remove"; }
dpkg-query -W -f='${Status}' pickfile 2>/dev/null | grep -q "install ok installed" && fail "still installed"
left=$(while read -r p; do
  [[ -e $p ]] && ! grep -qx -- "$p" "$work/before" && echo "$p"
done <"$work/paths")
[[ -z $left ]] && pass "removed: none of its $(wc -l <"$work/paths") paths left behind" ||
  fail "left behind: $left"

((failures == 0)) && echo "package check: all passed" || echo "package check: $failures failed"
exit $((failures > 0))
