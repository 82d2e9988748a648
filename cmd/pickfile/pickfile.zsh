# pickfile in zsh. In ~/.zshrc:  eval "$(pickfile --shell zsh)"
#
# Alt+M picks a file and inserts its path at the cursor, quoted as one word.
# pcd [PATH] picks and changes to the directory the pick ended in.
# Another key: bindkey '^O' pickfile_insert; to free Alt+M: bindkey -r '\em'.

# The answer's newline is taken off by hand, after an x that keeps $(...)
# from also taking the newlines a name may end with.
pickfile_insert() {
  emulate -L zsh
  local picked
  if picked=$(command pickfile && print -rn -- x); then
    picked=${picked%x}
    picked=${picked%$'\n'}
    LBUFFER+="${(q)picked} "
  fi
  zle reset-prompt
}

pcd() {
  local dir
  dir=$(command pickfile --cd "$@" && print -rn -- x) || return
  dir=${dir%x}
  dir=${dir%$'\n'}
  builtin cd -- "$dir"
}

if [[ -o interactive ]]; then
  zle -N pickfile_insert
  bindkey -M emacs '\em' pickfile_insert
  bindkey -M viins '\em' pickfile_insert
  bindkey -M vicmd '\em' pickfile_insert
fi
