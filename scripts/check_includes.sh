#!/usr/bin/env bash
# Checks that every folder of the program includes only itself and the folders beneath it:
#   store < ui < common < output < masters < billing < receivables < reports < app
# Prints each include that points up and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
floors=(store ui common output masters billing receivables reports app)
rank() { local i; for i in "${!floors[@]}"; do [ "${floors[$i]}" = "$1" ] && { echo "$i"; return; }; done; echo -1; }
bad=0
for dir in "${floors[@]}"; do
  [ -d "$dir" ] || continue
  own=$(rank "$dir")
  while IFS=: read -r file line text; do
    target=$(sed -E 's@.*#include "([^/"]+)/.*@\1@' <<<"$text")
    r=$(rank "$target")
    if [ "$r" -gt "$own" ]; then
      echo "$file:$line: $dir includes $target, which sits above it"
      bad=1
    fi
  done < <(grep -rn --include='*.h' --include='*.cpp' -E '^\s*#\s*include "[^/"]+/' "$dir" || true)
done
[ "$bad" -eq 0 ] && echo "includes point down: ok"
exit "$bad"
