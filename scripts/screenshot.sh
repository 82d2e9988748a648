#!/usr/bin/env bash
# The README's picture of the window, from a real run: pickdemo in an 80 x 25
# tmux pane on a fixed tree of files, the bar moved onto a long name's alias,
# the pane captured with its colours (capture-pane -e) and drawn as an SVG of
# text cells in the PC's 16 colours. The status row's disk figures are the
# machine's own; the rest comes out the same on every run.
#
#   scripts/screenshot.sh [PICKDEMO] [OUT.svg]   (build/pickdemo, docs/pickdemo.svg)
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
demo=$(realpath "${1:-$root/build/pickdemo}")
out=${2:-$root/docs/pickdemo.svg}
[[ -x $demo ]] || { echo "screenshot: no program $demo (cmake --workflow --preset demo)" >&2; exit 1; }
sock="pk-shot-$$-$RANDOM"
# A fixed path, so that the mask field reads the same on every machine.
work=/tmp/pickshot
# shellcheck source=../tests/e2e/tmux_lib.sh
source "$root/tests/e2e/tmux_lib.sh"
export LANG=C.UTF-8

# The tree: a home directory with 8.3 names, long names shown by their
# aliases, directories, and a file big enough for the binary units.
rm -rf "$work"
home=$work/home/ann
mkdir -p "$home/src" "$home/docs"
printf 'cmake_minimum_required(VERSION 3.25)\n' >"$home/CMakeLists.txt"
printf '# ann\n' >"$home/.bashrc"
printf 'notes\n%.0s' {1..400} >"$home/notes.txt"
printf 'A small project.\n' >"$home/README.md"
head -c 48213 /dev/zero >"$home/Quarterly report 2026.ods"
head -c 201544 /dev/zero >"$home/photo.jpeg"
truncate -s 12345678 "$home/backup.tar"
find "$work" -exec touch -h -d '2026-03-14 15:09:00 UTC' {} +

start_session shot 80 25 || { echo "screenshot: no shell in tmux" >&2; exit 1; }
type_line shot "cd $home && TZ=UTC $demo"
wait_for shot 'Enter mask:' 10 >/dev/null || exit 1
tm send-keys -t shot Enter
wait_for shot 'BASHRC~1' 10 >/dev/null || exit 1
tm send-keys -t shot Down Down Down Down Down Down Down Down
sleep 0.5
capture_e shot >"$work/pane"
tm send-keys -t shot Escape
sleep 0.2
tm send-keys -t shot Enter

# The 16 colours as the PC's VGA shows them, by SGR colour number (30 to 37
# and 90 to 97 for text, 40 to 47 and 100 to 107 behind it).
palette=(000000 aa0000 00aa00 aa5500 0000aa aa00aa 00aaaa aaaaaa
  555555 ff5555 55ff55 ffff55 5555ff ff55ff 55ffff ffffff)
colour_of() {  # SGR colour number
  case $1 in
    3[0-7]) echo "${palette[$1 - 30]}" ;;
    9[0-7]) echo "${palette[$1 - 90 + 8]}" ;;
    4[0-7]) echo "${palette[$1 - 40]}" ;;
    10[0-7]) echo "${palette[$1 - 100 + 8]}" ;;
    39) echo "${palette[7]}" ;;
    *) echo "${palette[0]}" ;;
  esac
}
cw=10 ch=20
# Bash 5.2 would put the matched text for each & of a replacement.
shopt -u patsub_replacement 2>/dev/null
xml() {
  local s=${1//&/&amp;}
  s=${s//</&lt;}
  echo "${s//>/&gt;}"
}

# One row's runs of cells with the same colours: a rectangle behind each, and
# its text on top at the run's own column. The colours carry over from row
# to row, as tmux writes them.
fg=39 bg=49 blink=0 bold=0 rev=0
svg_row() {  # row-number text-with-escapes
  local y=$((($1 - 1) * ch)) rest=$2 col=0 run="" run_col=0 run_fg="" run_bg=""
  local c f b re=$'^\e\\[([0-9;]*)m'
  flush() {
    [[ -n $run ]] || return 0
    local x=$((run_col * cw)) w=$((${#run} * cw))
    echo "<rect x=\"$x\" y=\"$y\" width=\"$w\" height=\"$ch\" fill=\"#$(colour_of "$run_bg")\"/>"
    [[ -z ${run// /} ]] ||
      echo "<text x=\"$x\" y=\"$((y + 15))\" fill=\"#$(colour_of "$run_fg")\" textLength=\"$w\" lengthAdjust=\"spacingAndGlyphs\">$(xml "$run")</text>"
    run=""
  }
  while [[ -n $rest ]]; do
    if [[ $rest =~ $re ]]; then
      rest=${rest:${#BASH_REMATCH[0]}}
      sgr_apply "${BASH_REMATCH[1]}"
      continue
    fi
    c=${rest:0:1}
    rest=${rest:1}
    f=$fg b=$bg
    ((bold)) && [[ $f == 3[0-7] ]] && f=$((f + 60))
    ((rev)) && { f=$((b == 49 ? 30 : b - 10)); b=$((fg == 39 ? 47 : fg + 10)); }
    if [[ $f != "$run_fg" || $b != "$run_bg" ]]; then
      flush
      run_col=$col run_fg=$f run_bg=$b
    fi
    run+=$c
    col=$((col + 1))
  done
  flush
}

mkdir -p "$(dirname "$out")"
{
  echo "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"$((80 * cw))\" height=\"$((25 * ch))\" viewBox=\"0 0 $((80 * cw)) $((25 * ch))\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"16\" xml:space=\"preserve\">"
  echo "<title>pickdemo: the picker's window on a directory of files</title>"
  n=0
  while IFS= read -r line; do
    n=$((n + 1))
    svg_row "$n" "$line"
  done <"$work/pane"
  echo "</svg>"
} >"$out"
rows=$(grep -c . "$work/pane")
((rows == 25)) || { echo "screenshot: the pane held $rows rows, not 25" >&2; exit 1; }
echo "screenshot: $out"
