#!/usr/bin/env bash
# Installs what is missing, checks the offline demonstration (scripts/demo.sh), runs the thread
# tests under ThreadSanitizer, then builds with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test; that run comes last, so its summary closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# The demonstration, offline: every check of the sample seal Ok, the tampered copy refused.
bash scripts/demo.sh --check

# The test kit, made once here (again only when its scripts change, or on another day) and used by
# both builds below.
build=${KORV_BUILD_DIR:-build-test}
mkdir -p "$build"
kit=$(cd "$build" && pwd)/testkit
bash scripts/testkit/make-kit.sh "$kit"

# ThreadSanitizer run of the thread tests, in a build of its own (only what they need).
# setarch -R (no address randomisation) keeps ThreadSanitizer's memory layout valid on kernels
# with many random mmap bits.
tsan_build=${KORV_TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$tsan_build" -DCMAKE_BUILD_TYPE=Debug -DKORV_SANITIZE=thread -DCMAKE_CXX_FLAGS="-O1 -g" \
  -DKORV_TESTKIT_DIR="$kit" >/dev/null
cmake --build "$tsan_build" -j"$(nproc)" --target core_threads_tests
no_aslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then no_aslr=(setarch "$(uname -m)" -R); fi
"${no_aslr[@]}" ctest --test-dir "$tsan_build" -L threads --output-on-failure --timeout 300

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKORV_SANITIZE=ON -DCMAKE_CXX_FLAGS="-O1 -g" \
  -DKORV_TESTKIT_DIR="$kit" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300
