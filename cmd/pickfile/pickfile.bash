# pickfile in bash. In ~/.bashrc:  eval "$(pickfile --shell bash)"
#
# Alt+M picks a file and inserts its path at the cursor, quoted as one word.
# pcd [PATH] picks and changes to the directory the pick ended in.
# Another key: bind -x '"\C-o": pickfile_insert'; to free Alt+M: bind -r '\em'.

# The answer's newline is taken off by hand, after an x that keeps $(...)
# from also taking the newlines a name may end with.
pickfile_insert() {
  local picked
  picked=$(command pickfile && printf x) || return 0
  picked=${picked%x}
  picked=${picked%$'\n'}
  printf -v picked '%q ' "$picked"
  READLINE_LINE=${READLINE_LINE:0:READLINE_POINT}$picked${READLINE_LINE:READLINE_POINT}
  READLINE_POINT=$((READLINE_POINT + ${#picked}))
}

pcd() {
  local dir
  dir=$(command pickfile --cd "$@" && printf x) || return
  dir=${dir%x}
  dir=${dir%$'\n'}
  builtin cd -- "$dir"
}

if [[ $- == *i* ]]; then
  bind -m emacs -x '"\em": pickfile_insert'
  bind -m vi-insert -x '"\em": pickfile_insert'
  bind -m vi-command -x '"\em": pickfile_insert'
fi
