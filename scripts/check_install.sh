#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks what a program built on
# the library gets from there, and from there only: each installed header
# compiles on its own, and pickfile.h is the only one; the two consumers in
# examples/ (one finding the CMake package, one built with pkg-config) build
# against the prefix, start without a terminal, and run real picks in tmux;
# the archive defines nothing outside the namespace.
#
#   scripts/check_install.sh BUILD_DIR
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: check_install.sh BUILD_DIR}" && pwd)
sock="pk-install-$$-$RANDOM"
work=$(mktemp -d /tmp/pkXXXXXX)  # 8.3-shaped, so the pick shows it under its own name
# shellcheck source=../tests/e2e/tmux_lib.sh
source "$root/tests/e2e/tmux_lib.sh"
prefix=$work/prefix
# Only the compiler's warnings of a consumer: the project's own flags stay home.
cxx_flags=(-std=c++20 -Wall -Wextra -Werror)

echo "-- cmake --install $build --prefix $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log"; echo "FAIL: install"; exit 1; }

# Every project header a compile read, other than those of the prefix: a
# header the prefix lacks but a system-wide install has would pass unseen.
foreign_headers() {  # dependency file
  tr -s ' \\' '\n\n' <"$1" | grep '/pickfile/.*\.h$' | grep -v "^$prefix/" || true
}

echo "-- each installed header compiles on its own"
headers=$(cd "$prefix/include" && find pickfile -name '*.h' | sort)
[[ -n $headers ]] || fail "no headers installed"
for h in $headers; do
  printf '#include <%s>\n' "$h" >"$work/alone.cpp"
  if ! g++ "${cxx_flags[@]}" -fsyntax-only -MD -MF "$work/alone.d" -I "$prefix/include" \
      "$work/alone.cpp" 2>"$work/alone.err"; then
    fail "<$h> alone: $(head -n 5 "$work/alone.err")"
  elif [[ -n $(foreign_headers "$work/alone.d") ]]; then
    fail "<$h> reads headers from outside the prefix: $(foreign_headers "$work/alone.d")"
  else
    pass "<$h>"
  fi
done
# The public face only: no layer's header, with the state it shares.
[[ $headers == "pickfile/pickfile.h" ]] && pass "the call interface alone is installed" ||
  fail "installed beside pickfile.h: $(grep -vx pickfile/pickfile.h <<<"$headers" | tr '\n' ' ')"

# The fixture the picks run in: one file the mask picks out.
mkdir -p "$work/tree/SUB"
: >"$work/tree/ALPHA.TXT"
: >"$work/tree/BETA.DAT"

echo "-- examples/find-package: find_package(pickfile) from the prefix"
consumer=$work/find-package
if cmake -S "$root/examples/find-package" -B "$consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_FLAGS="${cxx_flags[*]:1}" >"$work/fp.log" 2>&1 &&
    cmake --build "$consumer" >>"$work/fp.log" 2>&1; then
  pass "configured and built"
  found=$(sed -n 's/^pickfile_DIR:PATH=//p' "$consumer/CMakeCache.txt")
  [[ $found == "$prefix/"* ]] && pass "package found in the prefix" || fail "package found at '$found'"
  ninja -C "$consumer" -t deps >"$work/fp.d"
  foreign=$(foreign_headers "$work/fp.d")
  [[ -z $foreign ]] && pass "headers from the prefix" || fail "headers from elsewhere: $foreign"
  # No controlling terminal (setsid), so /dev/tty cannot be opened.
  setsid -w "$consumer/pick_one" "$work/tree" </dev/null >"$work/out" 2>"$work/err"
  code=$?
  [[ $code == 2 && $(cat "$work/err") == "pick_one: cannot open the terminal /dev/tty"* ]] &&
    pass "starts without a terminal and says why" || fail "without a terminal: code $code, '$(cat "$work/err")'"

  start_session fp 80 25 || fail "no shell in tmux"
  type_line fp "cd $work && echo PICKED=\$($consumer/pick_one $work/tree '*.TXT'); echo EX'IT'=\$?"
  if wait_for fp 'Enter mask:' 10 >/dev/null; then
    tm send-keys -t fp Enter
    wait_for fp 'ALPHA' 5 >/dev/null && tm send-keys -t fp Enter
    wait_for fp 'EXIT=' 5 >/dev/null
    [[ $(capture fp) == *"PICKED=$work/tree/ALPHA.TXT"* && $(exit_code_of fp) == 0 ]] &&
      pass "a real pick hands back the file" || fail "the pick: $(capture fp | grep -E 'PICKED|EXIT')"
  else
    fail "the picker did not come up"
  fi
else
  cat "$work/fp.log"
  fail "examples/find-package does not build against the prefix"
fi

echo "-- examples/pkg-config: pkg-config --cflags --libs pickfile from the prefix"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
pcdir=$(pkg-config --variable=pcfiledir pickfile 2>&1)
[[ $pcdir == "$prefix/"* ]] && pass "pickfile.pc found in the prefix" || fail "pickfile.pc: '$pcdir'"
program=$work/pick_twice
# shellcheck disable=SC2046  # pkg-config's words are meant to be split
if g++ "${cxx_flags[@]}" -MD -MF "$work/pc.d" "$root/examples/pkg-config/pick_twice.cpp" \
    $(pkg-config --cflags --libs pickfile) -o "$program" 2>"$work/pc.err"; then
  pass "built"
  [[ -z $(foreign_headers "$work/pc.d") ]] && pass "headers from the prefix" ||
    fail "headers from elsewhere: $(foreign_headers "$work/pc.d")"
  "$program" </dev/null >"$work/out" 2>"$work/err"
  code=$?
  [[ $code == 1 && $(cat "$work/err") == "pick_twice: standard input and output must be a terminal" ]] &&
    pass "starts without a terminal and says why" || fail "without a terminal: code $code, '$(cat "$work/err")'"

  # The break ends the first pick and the host goes on to the second, whose
  # own mask shows; a file picked there, the host ends as it means to.
  start_session pc 80 25 || fail "no shell in tmux"
  type_line pc "cd $work/tree && $program '*.TXT'; echo EX'IT'=\$?"
  if wait_for pc 'Enter mask:' 10 >/dev/null; then
    tm send-keys -t pc 'C-\'
    if wait_for pc 'TXT' 5 >/dev/null; then
      [[ $(capture pc) == *"C:"*"\*.TXT"* ]] && pass "the second pick opens with its own mask" ||
        fail "the second pick's field: $(capture pc | grep -F 'Enter mask' || true)"
      tm send-keys -t pc Enter
      wait_for pc 'ALPHA' 5 >/dev/null && tm send-keys -t pc Enter
    fi
    wait_for pc 'EXIT=' 5 >/dev/null
    screen=$(capture pc)
    [[ $screen == *"pick 1: break"* && $screen == *"pick 2: picked $work/tree/ALPHA.TXT"* &&
       $screen == *"both picks done"* && $(exit_code_of pc) == 0 ]] &&
      pass "a break ends the first pick only; the second picks a file" ||
      fail "the two picks: $(grep -E 'pick|EXIT' <<<"$screen")"
  else
    fail "the picker did not come up"
  fi
else
  cat "$work/pc.err"
  fail "examples/pkg-config does not build against the prefix"
fi

echo "-- the installed archive's symbols"
"$root/scripts/check_namespace.sh" "$prefix/lib/libpickfile.a" || fail "symbols outside the namespace"

((failures == 0)) && echo "install check: all passed" || echo "install check: $failures failed"
exit $((failures > 0))
