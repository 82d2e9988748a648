# pickfile in zsh. In ~/.zshrc:  eval "$(pickfile --shell zsh)"
#
# Alt+M picks a file and inserts its path at the cursor, quoted as one word.
# pcd [PATH] picks and changes to the directory the pick ended in.
# Another key: bindkey '^O' pickfile_insert; to free Alt+M: bindkey -r '\em'.

# The answer's newline is taken off by hand, after an x that keeps $(...)
# from also taking the newlines a name may end with.
# What pickfile says on standard error is printed once zle has moved off the
# line (zle -I): written while the line is shown, it would land inside the
# line and the prompt be drawn again over part of it.
pickfile_insert() {
  emulate -L zsh
  local picked said
  said=$(mktemp) || return
  if picked=$(command pickfile 2>"$said" && print -rn -- x); then
    picked=${picked%x}
    picked=${picked%$'\n'}
    LBUFFER+="${(q)picked} "
  fi
  if [[ -s $said ]]; then
    zle -I
    print -ru2 -- "$(<"$said")"
  else
    zle reset-prompt
  fi
  command rm -f -- "$said"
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
