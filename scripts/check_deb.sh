#!/usr/bin/env bash
# Checks the two Debian packages that cpack made: lintian finds no error and
# no warning in either; then, with apt-get on this machine, libpickfile-dev
# alone lets a program be built against /usr (with pkg-config and with
# find_package), and pickfile gives the programs on PATH and their man pages.
# Both are removed with --purge, and every path they brought must be gone.
# Needs root.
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
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
export DEBIAN_FRONTEND=noninteractive

# The package file of each name, one each.
declare -A deb
for name in pickfile libpickfile-dev; do
  found=("$build/${name}"_*.deb)
  ((${#found[@]} == 1)) && [[ -f ${found[0]} ]] ||
    { echo "want one ${name}_*.deb in $build: ${found[*]}"; exit 1; }
  deb[$name]=${found[0]}
  installed "$name" && { echo "a $name package is installed already; this check would remove it"; exit 1; }
done
version=$(dpkg-deb -f "${deb[pickfile]}" Version)

echo "-- lintian"
# As root lintian only warns that it runs as root.
if lintian --fail-on error,warning "${deb[pickfile]}" "${deb[libpickfile-dev]}" >"$work/lintian.log" 2>&1; then
  pass "lintian: no error, no warning in either package"
else
  fail "lintian: $(grep -v 'root privileges' "$work/lintian.log")"
fi

echo "-- the control fields"
depends_of() { dpkg-deb -f "${deb[$1]}" Depends; }
for lib in libc6 libstdc++6 libtinfo6; do
  [[ $(depends_of pickfile) == *"$lib"* ]] && pass "pickfile depends on $lib" ||
    fail "pickfile's Depends lacks $lib: $(depends_of pickfile)"
done
# What building against the library takes comes with it, not on a hint.
for p in libncurses-dev pkg-config; do
  [[ $(depends_of libpickfile-dev) == *"$p"* ]] && pass "libpickfile-dev depends on $p" ||
    fail "libpickfile-dev's Depends lacks $p: $(depends_of libpickfile-dev)"
done
for name in pickfile libpickfile-dev; do
  body=$(dpkg-deb -f "${deb[$name]}" Description | tail -n +2)
  for word in pickfile Alt+M pcd; do
    [[ $body == *"$word"* ]] || fail "$name's description does not name $word"
  done
done

# Every path a package holds, and which of them the machine had before.
for name in pickfile libpickfile-dev; do
  dpkg-deb -c "${deb[$name]}" | awk '{ print $NF }' | sed 's|^\./|/|; s|/$||' | grep -v '^$' |
    sort -u >"$work/$name.paths"
done
sort -u "$work"/*.paths >"$work/paths"
while read -r p; do [[ -e $p ]] && echo "$p"; done <"$work/paths" >"$work/before"
has() { grep -qx -- "$2" "$work/$1.paths"; }
for name in pickfile libpickfile-dev; do
  for f in copyright changelog.gz; do
    has "$name" "/usr/share/doc/$name/$f" || fail "$name lacks /usr/share/doc/$name/$f"
  done
done
for path in /usr/include/pickfile/pickfile.h /usr/bin/pickfile; do
  has pickfile "$path" && has libpickfile-dev "$path" && fail "both packages hold $path"
done

install_deb() {  # name
  if apt-get install -y -q "${deb[$1]}" >"$work/install.log" 2>&1; then
    pass "apt-get install $(basename "${deb[$1]}")"
  else
    cat "$work/install.log"
    fail "$1 does not install"
    exit 1
  fi
}

echo "-- libpickfile-dev alone: programs built against /usr"
install_deb libpickfile-dev
cd "$work" || exit 1
# shellcheck disable=SC2046  # pkg-config's words are meant to be split
if g++ -std=c++20 -Wall -Wextra -Werror "$root/examples/pkg-config/pick_twice.cpp" \
    $(pkg-config --cflags --libs pickfile) -o "$work/pick_twice" 2>"$work/pc.err"; then
  msg=$("$work/pick_twice" </dev/null 2>&1)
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

echo "-- pickfile: the programs from PATH, their man pages"
install_deb pickfile
[[ $(command -v pickdemo) == /usr/bin/pickdemo ]] && pass "pickdemo on PATH" ||
  fail "pickdemo on PATH: '$(command -v pickdemo)'"
msg=$(pickdemo </dev/null 2>&1)
code=$?
[[ $code == 1 && $msg == *"must be a terminal"* ]] && pass "pickdemo starts and says it needs a terminal" ||
  fail "pickdemo without a terminal: code $code, '$msg'"
out=$(pickfile --version 2>&1)
code=$?
[[ $code == 0 && $out == *"$version"* ]] && pass "pickfile --version: $out" ||
  fail "pickfile --version: code $code, '$out'"
for program in pickfile pickdemo; do
  page=/usr/share/man/man1/$program.1.gz
  if ! has pickfile "$page"; then
    fail "the package lacks $page"
  elif [[ ! -e $page ]] && grep -qs '^path-exclude=*/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
    echo "note: this machine's dpkg leaves out man pages (/etc/dpkg/dpkg.cfg.d); man -w $program not checked"
  else
    found=$(man -w "$program" 2>&1)
    [[ $found == "$page" ]] && pass "man -w $program: $found" || fail "man -w $program: '$found'"
  fi
done

echo "-- apt-get remove --purge"
apt-get remove --purge -y -q pickfile libpickfile-dev >"$work/remove.log" 2>&1 ||
  { cat "$work/remove.log"; fail "remove"; }
for name in pickfile libpickfile-dev; do
  installed "$name" && fail "$name still installed"
done
left=$(while read -r p; do
  [[ -e $p ]] && ! grep -qx -- "$p" "$work/before" && echo "$p"
done <"$work/paths")
[[ -z $left ]] && pass "removed: none of their $(wc -l <"$work/paths") paths left behind" ||
  fail "left behind: $left"

((failures == 0)) && echo "package check: all passed" || echo "package check: $failures failed"
exit $((failures > 0))
