# as_root COMMAND [ARG]...: runs the command as root: as it is when this is
# root (a bare Debian has no sudo), through sudo when not. Sourced by the
# scripts that install Debian packages.
as_root() {
  if ((EUID == 0)); then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "$(basename "$0"): $1 needs root: run this as root, or install sudo" >&2
    return 1
  fi
}
