#!/usr/bin/env bash
# Checks that no test secret reached a log file:
#   scripts/check-log-secrets.sh <folder>...
# Every secret of tests/log-secrets.txt, and the lower- and upper-case hex MD5
# digest of each, is looked for in every log file under the folders (files
# ending in .log, and every file in a folder whose name holds "log"). Prints
# each hit as "file: secret" and exits 1 when there is one; exits 2 when no
# log file was found at all (the check would prove nothing).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
list="$here/tests/log-secrets.txt"

patterns=$(mktemp)
files=$(mktemp)
trap 'rm -f "$patterns" "$files"' EXIT
while IFS= read -r secret; do
  case "$secret" in ''|'#'*) continue ;; esac
  digest=$(printf '%s' "$secret" | md5sum | cut -c1-32)
  printf '%s\n%s\n%s\n' "$secret" "$digest" "${digest^^}" >> "$patterns"
done < "$list"

for folder in "$@"; do
  [ -d "$folder" ] || continue
  find "$folder" -type f \( -name '*.log' -o -ipath "$folder/*log*/*" \) -print0 >> "$files"
done
count=$(tr -cd '\0' < "$files" | wc -c)
if [ "$count" -eq 0 ]; then
  echo "log-secrets: no log file under $*" >&2
  exit 2
fi

hits=$(xargs -0 grep -a -F -o -H -f "$patterns" < "$files" | sort -u || true)
if [ -n "$hits" ]; then
  echo "log-secrets: test secrets found in log files:" >&2
  echo "$hits" >&2
  exit 1
fi
echo "log-secrets: $count log files, $(wc -l < "$patterns") secrets and digests, no hit"
