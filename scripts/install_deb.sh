#!/usr/bin/env bash
# Installs the Debian packages that `cmake --workflow --preset package` made
# in build-package/, with apt-get, which brings what they depend on; as root,
# or through sudo when not root. `apt-get remove --purge pickfile
# libpickfile-dev` takes them away again.
#
#   scripts/install_deb.sh                   both: the command and the library
#   scripts/install_deb.sh pickfile          the command alone (or libpickfile-dev)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/as_root.sh
source scripts/as_root.sh

names=("$@")
((${#names[@]} > 0)) || names=(pickfile libpickfile-dev)
debs=()
for name in "${names[@]}"; do
  case $name in
    pickfile | libpickfile-dev) ;;
    *)
      echo "install_deb: '$name' is neither pickfile nor libpickfile-dev" >&2
      exit 2
      ;;
  esac
  found=(build-package/"$name"_*.deb)
  [[ -f ${found[0]} ]] ||
    { echo "install_deb: no build-package/${name}_*.deb: run cmake --workflow --preset package" >&2; exit 1; }
  # apt-get takes a file for a package name only by a path with a slash.
  debs+=("$PWD/${found[-1]}")
done
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${debs[@]}"
