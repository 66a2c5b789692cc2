#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test (GUI tests under Xvfb, with a
# window manager as on a desktop).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" test
build="$root/build-test"
cmake -S "$root" -B "$build" -DPATTARIO_BUILD_TESTS=ON -DPATTARIO_BUILD_BENCH=ON \
  -DPATTARIO_DATABASE="$build/installed/datigenerali.sdb" ${PATTARIO_CMAKE_ARGS:-}
cmake --build "$build" -j"$(nproc)"
cd "$build"
xvfb-run -a -s "-screen 0 1600x1200x24" "$root/scripts/desktop-session.sh" ctest --output-on-failure --timeout 600 ${PATTARIO_CTEST_ARGS:-}
