#!/usr/bin/env bash
# Installs the Debian packages that building and running the project needs and
# the machine lacks, through sudo when not run as root. Installs nothing when
# nothing is missing.
#
#   scripts/setup.sh demo      cmake, a compiler, terminfo: enough for pickdemo
#   scripts/setup.sh test      and GoogleTest, Google Benchmark, tmux, terminfo, libfuse3
#                              (the slow mount of the tests and benchmarks): the tests
#   scripts/setup.sh package   the demo's, and dpkg-dev and file: the Debian packages
#   scripts/setup.sh ci        all of these, and what .ci/run's other checks use
set -euo pipefail
# shellcheck source=scripts/as_root.sh
source "$(dirname "$0")/as_root.sh"

demo=(cmake ninja-build g++ pkg-config libncurses-dev)
# ncurses-term: the terminfo entries of the terminals the tests decide for
# (st, kitty, urxvt, ...); libfuse3 and fuse3: the slow FUSE mount.
test=("${demo[@]}" libgtest-dev libgmock-dev libbenchmark-dev tmux ncurses-term libfuse3-dev fuse3)
# dpkg-dev (dpkg-shlibdeps) and file: the packages' run-time dependencies,
# which cpack reads off the programs.
package=("${demo[@]}" dpkg-dev file)
# clang: the fuzz build; clang-format: the format check; lintian: the
# packages' check; man-db and groff-base: the man pages; zsh and fish: the
# end-to-end tests of the shell set-up.
ci=("${test[@]}" dpkg-dev file clang libclang-rt-14-dev clang-format lintian man-db groff-base zsh fish)

case ${1:-} in
  demo) wanted=("${demo[@]}") ;;
  test) wanted=("${test[@]}") ;;
  package) wanted=("${package[@]}") ;;
  ci) wanted=("${ci[@]}") ;;
  *)
    echo "usage: scripts/setup.sh demo|test|package|ci" >&2
    exit 2
    ;;
esac

# The demo draws on the terminal it is started in: its terminfo entry must be
# there (ncurses-base has the common ones, ncurses-term the rest).
if [[ $1 == demo && -n ${TERM:-} && $TERM != dumb ]] && ! infocmp "$TERM" >/dev/null 2>&1; then
  wanted+=(ncurses-term)
fi

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]} > 0)); then
  echo "setup: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "setup: all of ${wanted[*]} installed"
fi

# The presets (CMakePresets.json) need CMake 3.25, Debian 12's.
version=$(cmake --version | sed -n 's/^cmake version \([0-9]*\.[0-9]*\).*/\1/p')
if [[ $(printf '%s\n' 3.25 "$version" | sort -V | head -n 1) != 3.25 ]]; then
  echo "setup: CMake $version is older than the 3.25 the presets need (Debian 12 has 3.25)" >&2
  exit 1
fi
