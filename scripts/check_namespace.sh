#!/usr/bin/env bash
# Lists every symbol an archive defines for other objects outside the
# namespace pickfile, and fails if there is one. The language runtime's are
# allowed: the standard library's template instances (std::, __gnu_cxx::)
# and the compiler's references (DW.ref.) to its personality routine and to
# the typeinfo of what a catch clause names.
#
#   scripts/check_namespace.sh ARCHIVE
set -euo pipefail
archive=${1:?usage: check_namespace.sh ARCHIVE}
[[ -f $archive ]] || { echo "no archive at $archive"; exit 1; }

# Mangled names: an optional special prefix (vtable, typeinfo and its name,
# guard variable, TLS wrappers, thunks), an optional local-entity marker,
# then the outermost nested name.
special='_Z(T[VTIS]|GV|T[HW]|T[hv][0-9n_]+_)?Z?'
ours="^(DW\.ref\.)?${special}N[rVKRO]*8pickfile"
std_name="${special}(N[rVKRO]*)?(St|S[aisdo]|9__gnu_cxx)"
runtime="^${std_name}|^DW\.ref\.(__gxx_personality_v0$|${std_name})"

symbols=$(nm --defined-only --extern-only "$archive" | awk 'NF == 3 { print $3 }' | sort -u)
[[ -n $symbols ]] || { echo "no symbols in $archive"; exit 1; }
outside=$(grep -Ev "$ours" <<<"$symbols" | grep -Ev "$runtime" || true)
total=$(wc -l <<<"$symbols")
if [[ -n $outside ]]; then
  echo "symbols of $archive outside the namespace pickfile:"
  c++filt <<<"$outside" | sed 's/^/  /'
  exit 1
fi
echo "namespace check: all $total external symbols of $(basename "$archive") are in pickfile or the runtime's"
