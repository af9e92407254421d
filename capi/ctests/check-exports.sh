#!/usr/bin/env bash
# The library exports exactly the table's names, as many as expected, and each resolves.
# usage: check-exports.sh LIBRARY NAMES COUNT EXPORT_CHECK
set -euo pipefail
library=$1 names=$2 count=$3 checker=$4
listed=$(grep -c . "$names")
if [ "$listed" -ne "$count" ]; then
  echo "the table lists $listed exports, $count expected" >&2
  exit 1
fi
if ! diff <(nm -D --defined-only --format=just-symbols "$library" | sort) <(sort "$names"); then
  echo "exported names differ from the table (< library, > table)" >&2
  exit 1
fi
"$checker" "$library" "$names"
