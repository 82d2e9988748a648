#!/usr/bin/env bash
# How long the picker takes as a person at the terminal sees it, beside floors
# measured in the same run on the same directories:
#
#   Enter to list     Enter pressed on the mask field until the list is drawn
#                     ("." under the bar on row 4, every row the directory
#                     fills down to row 22 showing an entry). Floors: a program
#                     that opendir/readdir()s the directory and fstatat()s every
#                     entry on one thread, and the same reading on one thread
#                     while N workers stat what has been read (N = the cores the
#                     process may use, at most 8). Both time themselves. A
#                     third, the names-only floor, reads the names with
#                     getdents64 and sorts them, statting nothing: the limit
#                     of a list drawn before its statuses are read.
#   start to window   the program launched until its whole window is on screen
#                     (frame, mask field, help panel, status row with figures),
#                     beside a blank program that only sets up terminfo, enters
#                     the alternate screen and prints one line, launched and
#                     waited for the same way.
#   keys once shown   once the list is drawn, Down, PgDn and End in turn, each
#                     from the key sent until the page it shows is drawn (the
#                     bar on the next row; the next page; the bar at the foot),
#                     while the statuses not shown are still being read.
#   peak RSS          the picker's ru_maxrss from wait4() by a small parent that
#                     runs it, beside the floors' (the one-thread floor keeps
#                     nothing; the parallel one keeps every name and stat).
#
# Directories (made once under /tmp/pkbench, kept for later runs):
#   long100k  E2L100K  100,000 "long file name number 000001.text"  (all aliased)
#   dat1m     E2D1M    1,000,000 "file0000001.dat"  (alias groups FILE00..FILE10)
#   prefix1m  E2P1M    1,000,000 "common prefix entry 0000001.text"  (one group)
#   and E2TINY, 3 files, for the timing overhead.
# With --slow-mount, the cases are instead (sources under /tmp/pkbench too):
#   slow1k    E2S1K    1,000 "f0000001.dat" (8.3 names, shown as they are)
#   slow10k   E2S10K   10,000 of them
# each seen through bench/slow_fs (FUSE), which waits --delay-us (default
# 1000) in every status call and lets the kernel keep no status; it is
# mounted and unmounted by this script, and the mode is skipped where
# /dev/fuse or libfuse3 is missing. Besides Enter to list it times PgDn from
# the first page and End from there (the key until the page it shows is
# drawn); the stat floors, 10 s a run at 10,000 entries, are left out.
# Every repetition runs the floors and the programs one after the other, so
# load that drifts during the run weighs on both sides of a ratio alike.
# Before timing, the one-thread floor reads each directory once (warm cache).
#
# How "drawn" is timed: a helper (list_e2e_tools drive) talks to the private
# tmux server as a control-mode client. It records the clock, sends the action
# (respawn-pane with the program, or send-keys Enter) and then captures the
# pane (capture-pane -p -e over the same connection, ~0.2-0.4 ms a round trip,
# no process started per look) each time tmux reports output from the pane,
# and at the latest every --poll-ms (default 20) in case a report was missed.
# tmux parses the pane's output into its screen before it reports it, so the
# time is taken within one capture of the frame being complete (with
# --poll-ms 1000 the figures stay the same: the reports alone are enough). The script
# prints two overheads each run: the capture round trip, and Enter to list on
# E2TINY, which is tmux's key delivery + the program's near-zero work + one
# capture (about 1 ms here). Start to window includes tmux forking the pane's
# shell (sh -c 'exec ...') and the RSS parent for both programs alike, hence
# the difference is the figure to read.
#
# Usage: bench/list_e2e.sh [options] [PICKDEMO]     (default build/pickdemo)
#   --one-core        picker, blank program and floors under taskset -c 0; the
#                     tmux server and the helper then run on the other cores
#   --slow-mount      the slow1k and slow10k cases through the slow FUSE mount
#   --delay-us US     the slow mount's wait per status call (default 1000)
#   --quick           only long100k
#   --cases A,B       any of long100k, dat1m, prefix1m (default: all)
#   --reps N          repetitions (default 5); --reps-million N (default 5)
#   --poll-ms MS      the longest wait between captures (default 20)
#   --timeout S       the longest wait for one screen (default 300)
# Needs tmux, a C++ compiler and libncurses-dev (--slow-mount: libfuse3-dev
# and fuse3, and /dev/fuse); root is not needed.
set -u

usage() { sed -n '/^# Usage:/,/^# Needs/p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }

one_core=0 cases="long100k,dat1m,prefix1m" reps=5 reps_million=5 poll_ms=20 timeout=300
slow=0 delay_us=1000
pick=build/pickdemo
while (($#)); do
  case $1 in
    --one-core) one_core=1 ;;
    --quick) cases=long100k ;;
    --slow-mount) slow=1 cases=slow1k,slow10k ;;
    --delay-us) delay_us=${2:?}; shift ;;
    --cases) cases=${2:?}; shift ;;
    --reps) reps=${2:?}; shift ;;
    --reps-million) reps_million=${2:?}; shift ;;
    --poll-ms) poll_ms=${2:?}; shift ;;
    --timeout) timeout=${2:?}; shift ;;
    -h | --help) usage ;;
    -*) echo "unknown option $1"; usage ;;
    *) pick=$1 ;;
  esac
  shift
done

[[ -x $pick ]] || { echo "no picker at $pick (build it: cmake --build build --target pickdemo)"; exit 1; }
pick=$(cd "$(dirname "$pick")" && pwd)/$(basename "$pick")
for tool in tmux c++; do
  command -v $tool >/dev/null || { echo "needs $tool"; exit 1; }
done
pin=() away=()
if ((one_core)); then
  command -v taskset >/dev/null || { echo "--one-core needs taskset"; exit 1; }
  pin=(taskset -c 0)
fi

root=/tmp/pkbench
declare -A dir_of=([tiny]=E2TINY [long100k]=E2L100K [dat1m]=E2D1M [prefix1m]=E2P1M
  [slow1k]=E2S1K [slow10k]=E2S10K)
declare -A kind_of=([tiny]=dat [long100k]=long [dat1m]=dat [prefix1m]=prefix [slow1k]=short
  [slow10k]=short)
declare -A count_of=([tiny]=3 [long100k]=100000 [dat1m]=1000000 [prefix1m]=1000000
  [slow1k]=1000 [slow10k]=10000)
declare -A what_of=(
  [long100k]='100,000 long names ("long file name number 000001.text"), every one aliased'
  [dat1m]='1,000,000 names "file0000001.dat", aliases in the groups FILE00..FILE10'
  [prefix1m]='1,000,000 long names "common prefix entry 0000001.text", one alias group'
  [slow1k]='1,000 names "f0000001.dat" through the slow mount'
  [slow10k]='10,000 names "f0000001.dat" through the slow mount')
IFS=, read -ra chosen <<<"$cases"
for c in "${chosen[@]}"; do
  [[ -n ${dir_of[$c]:-} && $c != tiny ]] || { echo "unknown case $c"; usage; }
done
if ((slow)); then
  [[ -c /dev/fuse ]] || { echo "list_e2e: no /dev/fuse here: the slow-mount cases are skipped"; exit 0; }
  pkg-config --exists fuse3 && command -v fusermount3 >/dev/null ||
    { echo "list_e2e: libfuse3-dev and fuse3 are missing: the slow-mount cases are skipped"; exit 0; }
fi

work=$(mktemp -d /tmp/pk-list-e2e.XXXXXX)
sock="pk-list-e2e-$$"
tm() { "${away[@]}" tmux -u -L "$sock" -f /dev/null "$@"; }
socket_path=
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do fusermount3 -u "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; done
  tm kill-server 2>/dev/null
  [[ -n $socket_path ]] && rm -f "$socket_path"  # tmux leaves it behind
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

started=$SECONDS
here=$(cd "$(dirname "$0")" && pwd)
tools=$work/list_e2e_tools blank=$work/list_e2e_blank
c++ -std=c++20 -O2 -pthread -o "$tools" "$here/list_e2e_tools.cpp" || exit 1
c++ -std=c++20 -O2 -o "$blank" "$here/list_e2e_blank.cpp" -lncursesw || exit 1
if ((slow)); then
  slow_fs=$work/slow_fs
  # shellcheck disable=SC2046
  cc -O2 -o "$slow_fs" "$here/slow_fs.c" $(pkg-config --cflags --libs fuse3) || exit 1
fi
if ((one_core)); then
  # The measuring side keeps off the measured core when there is another.
  others=$("$tools" cpus-but-0)
  [[ -n $others ]] && away=(taskset -c "$others")
fi

# ---- The directories: room first, then whatever is missing.
mkdir -p "$root" || exit 1
need_inodes=0 need_mib=0 missing=()
for c in tiny "${chosen[@]}"; do
  [[ -d $root/${dir_of[$c]} ]] && continue
  missing+=("$c")
  # An empty file costs an inode and its directory entry (~50-80 bytes on ext4).
  need_inodes=$((need_inodes + count_of[$c] + 16))
  need_mib=$((need_mib + count_of[$c] * 100 / 1048576 + 1))
done
if ((${#missing[@]})); then
  "$tools" room "$root" $((need_inodes + 100000)) $((need_mib + 512)) ||
    { echo "refusing to make ${missing[*]} under $root: not enough room"; exit 1; }
  for c in "${missing[@]}"; do
    echo "making $root/${dir_of[$c]} (${count_of[$c]} files, once)"
    "$tools" mkdir "${kind_of[$c]}" "${count_of[$c]}" "$root/${dir_of[$c]}" || exit 1
  done
fi

# ---- The terminal: a private server, one 80x25 pane that stays when its
# program ends, so each run respawns it.
term_type=tmux-256color
infocmp "$term_type" >/dev/null 2>&1 || term_type=screen-256color
LANG=C.UTF-8 tm new-session -d -s bench -x 80 -y 25 -e LANG=C.UTF-8 "sleep 2147483647" \; \
  set -g remain-on-exit on \; set -g window-size manual \; set -g default-terminal "$term_type" ||
  { echo "cannot start tmux"; exit 1; }
socket_path=$(tm display -p '#{socket_path}')

threads=$("${pin[@]}" "$tools" threads)
sq() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
drive() { "${away[@]}" "$tools" drive "$sock" bench --timeout "$timeout" --poll-ms "$poll_ms" "$@"; }

# Median and minimum of the numbers given, or "- -" for none.
stats() {
  printf '%s\n' "$@" | grep -v '^$' | sort -g |
    awk '{a[NR] = $1} END {
      if (NR == 0) { print "- -"; exit }
      m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
      printf "%.3f %.3f\n", m, a[1] }'
}
ratio() { awk -v a="${1:--}" -v b="${2:--}" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }
diff_ms() { awk -v a="${1:--}" -v b="${2:--}" 'BEGIN { if (a == "-" || b == "-") print "-"; else printf "%.1f", a - b }'; }
mib() { awk -v k="${1:--}" 'BEGIN { if (k == "-") print "-"; else printf "%.1f", k / 1024 }'; }
f1() { awk -v a="${1:--}" 'BEGIN { if (a == "-") print "-"; else printf "%.1f", a }'; }
f2() { awk -v a="${1:--}" 'BEGIN { if (a == "-") print "-"; else printf "%.2f", a }'; }

# One run of the picker in a directory: start to window, Enter to list, then
# End and Enter accept the last file and a key ends the demo. Sets run_start,
# run_enter, run_rss (KiB). In a directory that fills more than a page, the
# keys once the list is shown are timed too, each until its page is drawn:
# Down (the bar on row 5), PgDn (the next page), End (the bar at the foot);
# sets run_down, run_pgdn, run_end.
run_picker() {  # dir last_row
  local out keys=(keys=End)
  (($2 == 22)) && keys=(keys=Down bar=5 keys=PageDown page keys=End bar=22)
  rm -f "$work/pick.rss"
  out=$(drive "spawn=$1=exec ${pin[*]} $(sq "$tools") rss $(sq "$work/pick.rss") -- $(sq "$pick")" \
    window keys=Enter "list=$2" "${keys[@]}" keys=Enter "text=Press any key to quit" keys=x dead) ||
    return 1
  run_start=$(awk '$1 == "window" { print $2 }' <<<"$out")
  run_enter=$(awk '$1 == "list" { print $2 }' <<<"$out")
  run_down=$(awk '$1 == "bar" { n++; if (n == 1) print $2 }' <<<"$out")
  run_pgdn=$(awk '$1 == "page" { print $2 }' <<<"$out")
  run_end=$(awk '$1 == "bar" { n++; if (n == 2) print $2 }' <<<"$out")
  run_rss=$(awk '{ print $1 }' "$work/pick.rss" 2>/dev/null)
}
run_blank() {  # dir; sets run_start
  local out
  out=$(drive "spawn=$1=exec ${pin[*]} $(sq "$tools") rss $(sq "$work/blank.rss") -- $(sq "$blank")" \
    "text=blank terminal program ready" keys=Enter dead) || return 1
  run_start=$(awk '$1 == "text" { print $2 }' <<<"$out")
}
run_names() {  # dir; sets run_ms
  local out
  out=$("${pin[@]}" "$tools" names "$1") || return 1
  read -r run_ms _ <<<"$out"
}
# On the slow mount: Enter to list, then PgDn and End, each until the page it
# shows is drawn. Sets run_enter, run_pgdn, run_end.
run_picker_slow() {  # dir last_row name_after_pgdn last_name
  local out
  out=$(drive "spawn=$1=exec ${pin[*]} $(sq "$pick")" window keys=Enter "list=$2" \
    keys=PageDown "text=$3" keys=End "text=$4" keys=Escape "text=Press any key to quit" keys=x dead) ||
    return 1
  run_enter=$(awk '$1 == "list" { print $2 }' <<<"$out")
  run_pgdn=$(awk '$1 == "text" { n++; if (n == 1) print $2 }' <<<"$out")
  run_end=$(awk '$1 == "text" { n++; if (n == 2) print $2 }' <<<"$out")
}
run_floor() {  # dir threads; sets run_ms, run_rss, run_entries
  local out
  out=$("${pin[@]}" "$tools" rss "$work/floor.rss" -- "$tools" floor "$1" "$2") || return 1
  read -r run_ms run_entries <<<"$out"
  run_rss=$(awk '{ print $1 }' "$work/floor.rss")
}
last_row() { local n=$((count_of[$1] + 2)); echo $((n < 19 ? 3 + n : 22)); }  # "." and ".." too

mode="all cores ($(nproc) usable)"
((one_core)) && mode="one core (taskset -c 0; tmux and the helper on cores ${others:-0 too})"
echo "list_e2e: $pick"
echo "  $mode; parallel floor: $threads worker(s) + the reading thread; $(tmux -V)"
echo "  $reps runs per case ($reps_million at a million entries); poll at most every $poll_ms ms"
failed=0

# ---- The method's own overhead.
tiny=$root/${dir_of[tiny]}
"$tools" floor "$tiny" 0 >/dev/null
# The round trip of one capture of the picker's window, as every look costs.
rt=$(drive "spawn=$tiny=exec ${pin[*]} $(sq "$pick")" window roundtrip=50 keys=Escape \
  "text=Press any key to quit" keys=x dead | awk '$1 == "roundtrip" { print $2 }')
enters=() starts=() blanks=()
for ((i = 0; i < reps; i++)); do
  run_blank "$tiny" && blanks+=("$run_start") || failed=1
  run_picker "$tiny" "$(last_row tiny)" && { enters+=("$run_enter"); starts+=("$run_start"); } || failed=1
done
read -r e_med e_min <<<"$(stats "${enters[@]}")"
read -r s_med s_min <<<"$(stats "${starts[@]}")"
read -r b_med b_min <<<"$(stats "${blanks[@]}")"
echo
echo "timing overhead (E2TINY, 3 files; median / min of ${#enters[@]})"
printf '  %-24s %9s ms (median of 50, the picker'"'"'s window)\n' "capture round trip" "$(f2 "$rt")"
printf '  %-24s %9s / %9s ms\n' "Enter to list" "$(f2 "$e_med")" "$(f2 "$e_min")"
printf '  %-24s %9s / %9s ms   blank program %s / %s ms, difference %s ms\n' "start to window" \
  "$(f1 "$s_med")" "$(f1 "$s_min")" "$(f1 "$b_med")" "$(f1 "$b_min")" "$(diff_ms "$s_med" "$b_med")"

# ---- The slow mount's cases.
for c in "${chosen[@]}"; do
  ((slow)) || break
  src=$root/${dir_of[$c]}
  mnt=$work/mnt-$c
  mkdir -p "$mnt" || exit 1
  "$slow_fs" "$src" "$mnt" "$delay_us" || { echo "cannot mount the slow file system at $mnt"; exit 1; }
  mounts+=("$mnt")
  echo
  echo "$c: $mnt, ${what_of[$c]}, $delay_us us a status call"
  case_started=$SECONDS
  enters=() pgdns=() ends=() names=()
  count=${count_of[$c]}
  # PgDn puts the 19th entry ("." and ".." first) at the top: the 35th file
  # is the page's last.
  after_pgdn=$(printf 'f%07d' 35) last=$(printf 'f%07d' "$count")
  for ((i = 0; i < reps; i++)); do
    run_names "$mnt" && names+=("$run_ms") || failed=1
    if run_picker_slow "$mnt" 22 "$after_pgdn" "$last"; then
      enters+=("$run_enter") pgdns+=("$run_pgdn") ends+=("$run_end")
    else
      echo "  the picker did not get through run $((i + 1)); see above"
      failed=1
    fi
  done
  read -r e_med e_min <<<"$(stats "${enters[@]}")"
  read -r n_med n_min <<<"$(stats "${names[@]}")"
  read -r g_med g_min <<<"$(stats "${pgdns[@]}")"
  read -r d_med d_min <<<"$(stats "${ends[@]}")"
  echo "  ${#enters[@]} picker runs; median / min"
  printf '  %-24s %9s / %9s ms\n' "Enter to list" "$(f1 "$e_med")" "$(f1 "$e_min")"
  printf '  %-24s %9s / %9s ms   ratio %s\n' "names-only floor" "$(f1 "$n_med")" "$(f1 "$n_min")" \
    "$(ratio "$e_med" "$n_med")"
  printf '  %-24s %9s / %9s ms\n' "PgDn to its page" "$(f1 "$g_med")" "$(f1 "$g_min")"
  printf '  %-24s %9s / %9s ms\n' "End to the last page" "$(f1 "$d_med")" "$(f1 "$d_min")"
  echo "  ($((SECONDS - case_started)) s for this case)"
  fusermount3 -u "$mnt" && unset 'mounts[-1]'
done

# ---- The cases.
for c in "${chosen[@]}"; do
  ((slow)) && break
  dir=$root/${dir_of[$c]}
  n=$reps
  ((count_of[$c] >= 1000000)) && n=$reps_million
  echo
  echo "$c: $dir, ${what_of[$c]}"
  case_started=$SECONDS
  "$tools" floor "$dir" 0 >/dev/null  # warm the cache
  enters=() starts=() blanks=() f1s=() fns=() prss=() f1rss=() fnrss=() names=() entries=-
  downs=() pgdns=() ends=()
  for ((i = 0; i < n; i++)); do
    run_names "$dir" && names+=("$run_ms") || failed=1
    run_floor "$dir" 0 && { f1s+=("$run_ms"); f1rss+=("$run_rss"); entries=$run_entries; } || failed=1
    run_floor "$dir" "$threads" && { fns+=("$run_ms"); fnrss+=("$run_rss"); } || failed=1
    run_blank "$dir" && blanks+=("$run_start") || failed=1
    if run_picker "$dir" "$(last_row "$c")"; then
      enters+=("$run_enter") starts+=("$run_start") prss+=("$run_rss")
      downs+=("$run_down") pgdns+=("$run_pgdn") ends+=("$run_end")
    else
      echo "  the picker did not get through run $((i + 1)); see above"
      failed=1
    fi
  done
  read -r e_med e_min <<<"$(stats "${enters[@]}")"
  read -r o_med o_min <<<"$(stats "${f1s[@]}")"
  read -r p_med p_min <<<"$(stats "${fns[@]}")"
  read -r s_med s_min <<<"$(stats "${starts[@]}")"
  read -r b_med b_min <<<"$(stats "${blanks[@]}")"
  read -r n_med n_min <<<"$(stats "${names[@]}")"
  read -r k_down k_down_min <<<"$(stats "${downs[@]}")"
  read -r k_pgdn k_pgdn_min <<<"$(stats "${pgdns[@]}")"
  read -r k_end k_end_min <<<"$(stats "${ends[@]}")"
  read -r r_pick _ <<<"$(stats "${prss[@]}")"
  read -r r_one _ <<<"$(stats "${f1rss[@]}")"
  read -r r_par _ <<<"$(stats "${fnrss[@]}")"
  echo "  ${#enters[@]} picker runs; the floors saw $entries entries (with . and ..); median / min"
  line() { printf '  %-24s %9s / %9s ms%s\n' "$@"; }
  line "Enter to list" "$(f1 "$e_med")" "$(f1 "$e_min")" ""
  line "one-thread floor" "$(f1 "$o_med")" "$(f1 "$o_min")" \
    "   ratio $(ratio "$e_med" "$o_med") (min/min $(ratio "$e_min" "$o_min"))"
  line "parallel floor, $threads thr" "$(f1 "$p_med")" "$(f1 "$p_min")" \
    "   ratio $(ratio "$e_med" "$p_med") (min/min $(ratio "$e_min" "$p_min"))"
  line "names-only floor" "$(f1 "$n_med")" "$(f1 "$n_min")" \
    "   ratio $(ratio "$e_med" "$n_med") (min/min $(ratio "$e_min" "$n_min"))"
  line "start to window" "$(f1 "$s_med")" "$(f1 "$s_min")" \
    "   blank program $(f1 "$b_med") / $(f1 "$b_min") ms, difference $(diff_ms "$s_med" "$b_med") ms"
  printf '  %-24s Down %s / %s ms, PgDn %s / %s ms, End %s / %s ms\n' "keys once shown" \
    "$(f1 "$k_down")" "$(f1 "$k_down_min")" "$(f1 "$k_pgdn")" "$(f1 "$k_pgdn_min")" \
    "$(f1 "$k_end")" "$(f1 "$k_end_min")"
  printf '  %-24s picker %s MiB, one-thread floor %s MiB, parallel floor %s MiB\n' "peak RSS" \
    "$(mib "$r_pick")" "$(mib "$r_one")" "$(mib "$r_par")"
  echo "  ($((SECONDS - case_started)) s for this case)"
done

echo
echo "total $((SECONDS - started)) s"
exit $failed
