#!/usr/bin/env bash
# Runs the README's install, C, CMake and Java lines exactly as they stand: the lines of every
# fenced code block that follows a "<!-- readme-test -->" mark, in order, as one bash script.
#
#   readme-test.sh README BUILD_DIR TESTKIT_DIR WORK_DIR
#
# They run in WORK_DIR as in a clone's root, with P a scratch install prefix: `build` is the
# tree's build folder and `build-demo/demo/testkit` the test kit, where the demo puts its own.
# Their temporary folders (mktemp) are made in WORK_DIR/tmp, where this script finds them.
set -euo pipefail
readme=$1 build=$2 kit=$3 work=$4

rm -rf "$work"
mkdir -p "$work/build-demo/demo"
ln -s "$build" "$work/build"
ln -s "$kit" "$work/build-demo/demo/testkit"
export P=$work/prefix
mkdir -p "$work/tmp"
export TMPDIR=$work/tmp

# The lines: after a mark, skip blank lines, take the block between its opening fence (three
# backquotes and a language) and its closing fence. A mark followed by anything else, or a block
# left open, fails the test.
awk '
  /^<!-- readme-test -->$/ { marked = 1; next }
  marked && /^$/ { next }
  marked && /^```[a-z]*$/ { marked = 0; inblock = 1; blocks++; next }
  marked { print "a readme-test mark is not followed by a fenced block: " $0 > "/dev/stderr"; bad = 1; exit }
  inblock && /^```$/ { inblock = 0; print ""; next }
  inblock { print }
  END { if (inblock) { print "a readme-test block is not closed" > "/dev/stderr"; bad = 1 }
        if (!bad && blocks == 0) { print "no marked lines in README" > "/dev/stderr"; bad = 1 }
        exit bad }
' "$readme" > "$work/lines.sh" || exit 1
echo "--- the README's lines"
cat "$work/lines.sh"
echo "--- their run"
cd "$work"
bash -euo pipefail -x lines.sh 2>&1 | tee output.txt

grep -qx "korvTavro 1.52.0" output.txt || { echo "the C program did not print its version" >&2; exit 1; }
[ "$(grep -cx "korvTavro 1.52.0" output.txt)" -eq 2 ] || { echo "the CMake program did not run" >&2; exit 1; }
grep -qx "status 0, format VDS_AFNOR_XP_Z42_101" output.txt || { echo "the Java program did not verify the seal" >&2; exit 1; }
# The examples leave the clone as it was.
[ ! -e "$work/example" ] || { echo "the README's lines wrote example/ into the clone" >&2; exit 1; }
# The pkg-config program runs from its run path alone.
programs=("$work"/tmp/*/example)
[ -f "${programs[0]}" ] || { echo "no pkg-config program in a temporary folder" >&2; exit 1; }
readelf -d "${programs[0]}" | grep -q "RUNPATH\|RPATH" || { echo "no run path in the pkg-config program" >&2; exit 1; }
echo "README lines ran as written"
