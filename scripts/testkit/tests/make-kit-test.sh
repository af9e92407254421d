#!/usr/bin/env bash
# make-kit.sh empties its output folder on a rebuild: it must refuse every folder that is not a
# test kit's, and leave such a folder untouched.
set -uo pipefail
KIT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/make-kit.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# expect_refused WHAT FOLDER [ENV...]: make-kit.sh exits 2 at once and FOLDER keeps its files.
expect_refused() {
  local what=$1 folder=$2
  shift 2
  local before after
  before=$(ls -A "$folder" 2>/dev/null | sort)
  env "$@" bash "$KIT" "$folder" >"$tmp/out" 2>&1
  local status=$?
  after=$(ls -A "$folder" 2>/dev/null | sort)
  if [ $status -ne 2 ] || ! grep -q "refusing output folder" "$tmp/out" || [ "$before" != "$after" ]; then
    echo "FAIL $what: status $status, $(cat "$tmp/out")"
    failures=$((failures + 1))
  else
    echo "ok   $what"
  fi
}

mkdir -p "$tmp/other" "$tmp/files/testkit" "$tmp/home/testkit" "$tmp/plain"
echo keep > "$tmp/other/notes.txt"
echo keep > "$tmp/files/testkit/notes.txt"
touch "$tmp/home/testkit/.kit"
echo keep > "$tmp/plain/notes.txt"
ln -s "$tmp/plain" "$tmp/link-testkit"
mkdir -p "$tmp/links" && ln -s "$tmp/plain" "$tmp/links/testkit"

expect_refused "folder not named testkit" "$tmp/other"
expect_refused "new folder not named testkit" "$tmp/new-kit"
expect_refused "root folder" /
expect_refused "dot" "$tmp/files/testkit/."
expect_refused "testkit holding other files" "$tmp/files/testkit"
expect_refused "testkit through a link to other files" "$tmp/links/testkit"
expect_refused "home folder, even with the marker" "$tmp/home/testkit" HOME="$tmp/home/testkit"
[ ! -e "$tmp/new-kit" ] || { echo "FAIL a refused folder was made"; failures=$((failures + 1)); }
[ -e "$tmp/other/notes.txt" ] && [ -e "$tmp/files/testkit/notes.txt" ] && [ -e "$tmp/plain/notes.txt" ] ||
  { echo "FAIL files were removed"; failures=$((failures + 1)); }

echo "$(( 9 - failures )) passed, $failures failed"
[ $failures -eq 0 ]
