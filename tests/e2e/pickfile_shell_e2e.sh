#!/usr/bin/env bash
# The shell set-up of pickfile in bash, zsh and fish (those installed): Alt+M
# inserts the picked path at the cursor, quoted as the shell quotes it, so a
# name with blanks, quotes, $, a newline or a leading - runs as one literal
# word; the binding works in vi mode too; what pickfile says on standard
# error stands apart from the line being edited; pcd changes to the directory
# the pick ended in, or fails with the pick's status. --shell prints what is
# installed. Argument: the build directory.
set -u

build=$(cd "${1:?usage: pickfile_shell_e2e.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "$0")/../../cmd/pickfile" && pwd)
[[ -x $build/pickfile ]] || { echo "no pickfile at $build/pickfile"; exit 1; }

sock="pk-e2e-shell-$$-$RANDOM"
work=$(mktemp -d /tmp/pkXXXXXX)
source "$(dirname "$0")/tmux_lib.sh"

# The command on PATH, alone, as an installed one would be.
mkdir -p "$work/bin"
ln -s "$build/pickfile" "$work/bin/pickfile"

# One awkward name in each directory, so it is the third entry (after . and
# ..). tail/ holds a subdirectory for pcd.
names=("it's \"\$HOME\" & a.txt" $'two\nlines.txt' "-n \$x.txt" "café ü.txt")
for i in "${!names[@]}"; do
  mkdir -p "$work/q$i"
  : >"$work/q$i/${names[$i]}"
done
mkdir -p "$work/tail/inner"
# A directory whose DOS path is longer than the mask field holds.
deep=$work/deep/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee
mkdir -p "$deep"

# ---- What --shell prints is what is installed, and each script parses.
for sh in bash zsh fish; do
  if cmp -s <("$build/pickfile" --shell "$sh") "$src/pickfile.$sh"; then
    pass "$sh: --shell prints pickfile.$sh"
  else
    fail "$sh: --shell differs from pickfile.$sh"
  fi
  if command -v "$sh" >/dev/null; then
    "$sh" -n "$src/pickfile.$sh" && pass "$sh: the script parses" || fail "$sh: the script does not parse"
  fi
done

# How each shell quotes a word, to compare the inserted text with.
quoted() {  # shell word
  case $1 in
    bash) printf '%q' "$2" ;;
    zsh) zsh -fc 'print -rn -- ${(q)1}' _ "$2" ;;
    fish) HOME=$work/home fish -c 'string escape -- $argv[1]' "$2" | tr -d '\n' ;;
  esac
}

start_shell() {  # session shell
  local cmd
  # With this folder there, fish does not start making completions from the
  # man pages in the background, which would still be writing here when the
  # script removes its scratch directory.
  mkdir -p "$work/home/data/fish/generated_completions"
  case $2 in
    bash) cmd="bash --norc --noprofile" ;;
    zsh) cmd="zsh -f" ;;
    fish) cmd="fish" ;;
  esac
  tm start-server \; set -g default-terminal "$term_type" \; \
    new-session -d -s "$1" -x 100 -y 25 -e LANG=C.UTF-8 -e HOME="$work/home" \
    -e XDG_CONFIG_HOME="$work/home/config" -e XDG_DATA_HOME="$work/home/data" \
    -c "$work" "$cmd" || return 1
  # tmux gives a new pane the client's PATH, whatever -e says.
  case $2 in
    bash) type_line "$1" "PATH=$work/bin:\$PATH; PS1='$ '; eval \"\$(pickfile --shell bash)\"; echo SET-'UP'" ;;
    zsh) type_line "$1" "PATH=$work/bin:\$PATH; PS1='$ '; eval \"\$(pickfile --shell zsh)\"; echo SET-'UP'" ;;
    fish)
      sleep 0.5
      type_line "$1" "set -gx PATH $work/bin \$PATH; function fish_prompt; echo -n '$ '; end; function fish_mode_prompt; end; set -g fish_autosuggestion_enabled 0; pickfile --shell fish | source; echo SET-'UP'"
      ;;
  esac
  wait_for "$1" "SET-UP" 10
}

# The command line as the shell shows it, trailing blanks cut.
prompt_line() { capture "$1" | grep '^\$ ' | tail -n 1 | sed 's/ *$//'; }

# Types `before`, moves back over `after`'s length, presses Alt+M, picks the
# third entry of the directory and checks the inserted text.
insert_at_cursor() {  # session shell dir before after what
  local s=$1 sh=$2 dir=$3 before=$4 after=$5 what=$6 i
  type_line "$s" "cd $dir; clear"
  sleep 0.3
  tm send-keys -t "$s" -l -- "$before$after"
  for ((i = 0; i < ${#after}; i++)); do tm send-keys -t "$s" Left; done
  tm send-keys -t "$s" M-m
  if ! wait_for "$s" 'Enter mask:' 10 >/dev/null; then
    fail "$sh $what: Alt+M started no pick"
    return 1
  fi
  tm send-keys -t "$s" Enter
  wait_for "$s" '<DIR>' 5 >/dev/null
  tm send-keys -t "$s" Down Down Enter
  local path want
  path=$(cd "$dir" && printf '%s' "$PWD/"*)
  want="\$ $before$(quoted "$sh" "$path") $after"
  wait_for "$s" "$before" 5 >/dev/null
  sleep 0.2
  [[ $(prompt_line "$s") == "$want" ]] && pass "$sh $what: inserted as '$(quoted "$sh" "$path")'" ||
    fail "$sh $what: the line reads '$(prompt_line "$s")', expected '$want'"
}

# Runs the line built above: its words go NUL-ended into a file, which must
# hold the path as one word, byte for byte.
run_words() {  # session shell dir what n
  local s=$1 out="$work/words.$2.$5"
  tm send-keys -t "$s" Enter
  sleep 0.5
  local path
  path=$(cd "$3" && printf '%s' "$PWD/"*)
  cmp -s "$out" <(printf '%s\0' "$path") && pass "$2 $4: one literal word" ||
    fail "$2 $4: the words were $(od -An -c "$out" 2>&1 | tr -s ' ' | head -c 200)"
}

for sh in bash zsh fish; do
  if ! command -v "$sh" >/dev/null; then
    echo "skipped: $sh is not installed"
    continue
  fi
  start_shell "$sh" "$sh" || { fail "$sh: no shell"; continue; }
  for i in "${!names[@]}"; do
    what="name $i"
    # The cursor in the middle of the line: the rest stays after the path.
    insert_at_cursor "$sh" "$sh" "$work/q$i" "printf '%s\\0' " ">$work/words.$sh.$i" "$what" &&
      run_words "$sh" "$sh" "$work/q$i" "$what" "$i"
  done

  # vi editing mode, in insert mode.
  case $sh in
    bash) type_line "$sh" "set -o vi" ;;
    zsh) type_line "$sh" "bindkey -v" ;;
    fish) type_line "$sh" "fish_vi_key_bindings" ;;  # which keeps the user's bindings
  esac
  sleep 0.5
  insert_at_cursor "$sh" "$sh" "$work/q0" "printf '%s\\0' " ">$work/words.$sh.vi" "vi mode" &&
    run_words "$sh" "$sh" "$work/q0" "vi mode" vi
  case $sh in
    bash) type_line "$sh" "set -o emacs" ;;
    zsh) type_line "$sh" "bindkey -e" ;;
    fish) type_line "$sh" "fish_default_key_bindings" ;;
  esac

  # What pickfile says on standard error (here: the directory's DOS path is
  # too long, so the pick opened at C:\) stands whole on lines of its own,
  # and the line being edited is drawn again after it.
  type_line "$sh" "cd $deep; clear"
  sleep 0.3
  tm send-keys -t "$sh" -l -- "echo kept"
  tm send-keys -t "$sh" M-m
  if wait_for "$sh" 'Enter mask:' 10 >/dev/null; then
    tm send-keys -t "$sh" Escape
    wait_for "$sh" 'pickfile:' 5 >/dev/null
    sleep 0.3
    joined=$(tm capture-pane -p -J -t "$sh" | sed 's/ *$//')
    said="pickfile: the DOS path of $deep is longer than the mask field holds, so the pick opened at C:\\"
    if grep -qxF -- "$said" <<<"$joined" && [[ $(grep '^\$ ' <<<"$joined" | tail -n 1) == '$ echo kept' ]]; then
      pass "$sh: Alt+M: the message stands apart from the line"
    else
      fail "$sh: Alt+M: the screen reads: $joined"
    fi
  else
    fail "$sh: Alt+M in $deep started no pick"
  fi
  tm send-keys -t "$sh" C-u

  # pcd: into tail/inner and Esc there.
  type_line "$sh" "cd $work/tail; clear"
  type_line "$sh" "pcd"
  if wait_for "$sh" 'Enter mask:' 10 >/dev/null; then
    tm send-keys -t "$sh" Enter
    wait_for "$sh" 'inner' 5 >/dev/null
    tm send-keys -t "$sh" Down Down Enter
    wait_for "$sh" '..' 5 >/dev/null
    sleep 0.3
    tm send-keys -t "$sh" Escape
    sleep 0.3
    type_line "$sh" "echo WHERE-\$PWD-'END'"
    if wait_for "$sh" "WHERE-$work/tail/inner-END" 5 >/dev/null; then
      pass "$sh: pcd moved the shell"
    else
      fail "$sh: pcd: $(capture "$sh" | grep WHERE- | tail -n 1)"
    fi
  else
    fail "$sh: pcd started no pick"
  fi

  # pcd fails as the pick failed, and stays where it was: the break key in
  # the list, and a PATH that cannot be used.
  st='$?'
  [[ $sh == fish ]] && st='$status'
  for c in "break 130 $work/tail" "missing 2 $work/tail/nowhere"; do
    read -r how want start <<<"$c"
    type_line "$sh" "cd $work/tail; clear"
    type_line "$sh" "pcd $start; echo PCD-$st-\$PWD-'END'"
    if [[ $how == break ]]; then
      wait_for "$sh" 'Enter mask:' 10 >/dev/null && tm send-keys -t "$sh" Enter
      wait_for "$sh" 'inner' 5 >/dev/null && tm send-keys -t "$sh" 'C-\'
    fi
    if wait_for "$sh" "PCD-$want-$work/tail-END" 5 >/dev/null; then
      pass "$sh: pcd after $how: status $want"
    else
      fail "$sh: pcd after $how: $(capture "$sh" | grep PCD- | tail -n 1)"
    fi
  done
done

echo "$failures failure(s)"
[[ $failures -eq 0 ]]
