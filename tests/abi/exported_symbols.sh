#!/usr/bin/env bash
# Checks that the shared library exports exactly the functions that the public header
# declares with ZANTRO_API, each at symbol version ZANTRO_0, and nothing else: no internal
# function, processor clone or resolver leaks into the ABI. A new API function needs only
# its declaration in the header.
#   tests/abi/exported_symbols.sh ZANTRO_H LIBZANTRO_SO
set -euo pipefail
header="$1"
library="$2"
version=ZANTRO_0

# The name before the first parenthesis of every ZANTRO_API declaration (the macro's own
# definition lines hold no parenthesised name after it).
expected="$(sed -n 's/^ZANTRO_API [^(]*[ *]\([a-z_][a-z0-9_]*\)(.*/\1@@'"$version"'/p' "$header" |
  sort)"
[ -n "$expected" ] || { echo "exported_symbols: no ZANTRO_API declaration in $header" >&2; exit 1; }
# Every defined dynamic symbol; the version's own node is an absolute symbol named for it.
actual="$(nm -D --defined-only --with-symbol-versions "$library" |
  awk '!($2 == "A" && $3 == "'"$version"'") { print $3 }' | sort)"

if [ "$expected" != "$actual" ]; then
  echo "exported_symbols: $library does not export exactly the header's API" >&2
  diff <(echo "$expected") <(echo "$actual") | sed -n 's/^</missing:   /p; s/^>/unexpected:/p' >&2
  exit 1
fi
echo "exported_symbols: $(echo "$expected" | wc -l) functions, all at $version"
