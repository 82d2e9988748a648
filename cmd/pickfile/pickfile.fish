# pickfile in fish. In ~/.config/fish/config.fish:  pickfile --shell fish | source
#
# Alt+M picks a file and inserts its path at the cursor, quoted as one word.
# pcd [PATH] picks and changes to the directory the pick ended in.
# Another key: bind \co pickfile_insert; to free Alt+M: bind -e \em.

# The answer ends with NUL, which string split0 takes off whatever the name
# holds, newlines included. What pickfile says on standard error is printed
# from a line of its own: written while the line is shown, it would run on
# from the text being edited.
function pickfile_insert --description 'Pick a file and insert its path at the cursor'
    set -l said (mktemp); or return
    set -l picked (command pickfile -0 2>$said | string split0)
    if test -s $said
        echo >&2
        cat $said >&2
    end
    command rm -f -- $said
    if set -q picked[1]
        commandline -i -- (string escape -- $picked[1])' '
    end
    commandline -f repaint
end

# The pick's own status is kept, so that a break or a PATH that cannot be used
# fails pcd as it fails pickfile.
function pcd --description 'Pick, and change to the directory the pick ended in'
    set -l dir (command pickfile --cd -0 $argv | string split0)
    set -l picked $pipestatus[1]
    test $picked -eq 0; or return $picked
    set -q dir[1]; and cd $dir[1]
end

if status is-interactive
    bind \em pickfile_insert
    bind -M insert \em pickfile_insert
end
