#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 30), starting from its committed seed corpus, and prints
# the coverage each reached. Fails on any finding. With --grow, the inputs
# that reached new edges are merged into the committed corpus afterwards (edges
# alone, not hit counts, so that it stays small).
#
#   scripts/fuzz.sh [SECONDS] [--grow]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=30
grow=no
for arg in "$@"; do
  case $arg in
    --grow) grow=yes ;;
    *) seconds=$arg ;;
  esac
done
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DPICKFILE_FUZZ=ON -DPICKFILE_TESTS=OFF \
  -DPICKFILE_BENCH=OFF -DPICKFILE_SANITIZE=ON -DPICKFILE_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz
status=0
for src in fuzz/*_fuzz.cpp; do
  [ -e "$src" ] || continue
  name=$(basename "$src" .cpp)
  work=$(mktemp -d)
  cp -r "fuzz/corpus/$name/." "$work/" 2>/dev/null || true
  dict=()
  [ -e "fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")
  echo "-- $name for ${seconds}s"
  if ! (cd build-fuzz && "./fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$root/build-fuzz/$name-" "${dict[@]}" "$work" \
        > "$name.log" 2>&1); then
    echo "FINDING in $name:"; tail -n 60 "build-fuzz/$name.log"
    ls build-fuzz/"$name"-* 2>/dev/null || true
    status=1
  else
    # "#N DONE cov: C ft: F corp: ...": the coverage and features reached.
    grep -E "^#[0-9]+.*(INITED|DONE)" "build-fuzz/$name.log" | sed -E 's/ +lim:.*//' || true
    grep -E "stat::number_of_executed_units" "build-fuzz/$name.log" || true
    if [ $grow = yes ]; then
      (cd build-fuzz && "./fuzz/$name" -merge=1 -use_counters=0 -use_cmp=0 -rss_limit_mb=2048 \
        "$root/fuzz/corpus/$name" "$work" > "$name.merge.log" 2>&1) ||
        { echo "merge failed:"; tail -n 20 "build-fuzz/$name.merge.log"; status=1; }
      grep -E "MERGE-OUTER: [0-9]+ new files" "build-fuzz/$name.merge.log" || true
    fi
  fi
  rm -rf "$work"
done
exit $status
