#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 30), starting from its committed seed corpus. Fails on
# any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-30}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DPICKFILE_FUZZ=ON -DPICKFILE_TESTS=OFF \
  -DPICKFILE_BENCH=OFF -DPICKFILE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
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
    grep -E "stat::number_of_executed_units|Done" "build-fuzz/$name.log" | tail -n 2 || true
  fi
  rm -rf "$work"
done
exit $status
