#!/usr/bin/env bash
# Lists the writable state that objects keep for the whole process (what
# lands in .bss, .data or thread-local storage, not what is read-only once
# relocated) and fails if any of it is not named in ALLOWED, one demangled
# name a line ("#" starts a comment). The bottom layers keep their state in
# the context; what stays process-wide is listed, and this keeps it so.
#
#   scripts/check_process_state.sh ALLOWED OBJECT...
set -euo pipefail
allowed_file=${1:?usage: check_process_state.sh ALLOWED OBJECT...}
shift
(($# > 0)) || { echo "no objects to look at"; exit 1; }

# objdump -t: "address flags section<TAB>size name".
found=$(for o in "$@"; do objdump -t "$o"; done |
  awk -F '\t' 'NF == 2 { n = split($1, a, " "); split($2, b, " "); print a[n], b[2] }' |
  awk '$1 ~ /^\.(bss|data|tbss|tdata)/ && $1 !~ /^\.data\.rel\.ro/ { print $2 }' |
  grep -E '^_Z(GV)?[NZ].*8pickfile' | grep -Ev '^_ZGV' | c++filt | sort -u || true)
allowed=$(sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$allowed_file" | sort -u)
extra=$(comm -23 <(printf '%s\n' "$found" | sed '/^$/d') <(printf '%s\n' "$allowed"))
if [[ -n $extra ]]; then
  echo "process-wide state not allowed in $(basename "$allowed_file"):"
  sed 's/^/  /' <<<"$extra"
  exit 1
fi
echo "process-wide state: $(printf '%s\n' "$found" | sed '/^$/d' | wc -l) objects, each allowed"
