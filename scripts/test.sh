#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs every test,
# after checking the offline demonstration (scripts/demo.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${KORV_BUILD_DIR:-build-test}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKORV_SANITIZE=ON -DCMAKE_CXX_FLAGS="-O1 -g" >/dev/null
cmake --build "$build" -j"$(nproc)"
# The demonstration, offline: every check of the sample seal Ok, the tampered copy refused.
bash scripts/demo.sh --check
# The test run comes last, so its summary closes the output.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300
