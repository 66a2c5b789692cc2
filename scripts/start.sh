#!/usr/bin/env bash
# Installs the dependencies, builds, creates the database with the sample tender document
# when no file is at the configured path, and starts Pattario.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" run
cmake -S "$root" -B "$root/build" -DPATTARIO_BUILD_TESTS=OFF -DPATTARIO_BUILD_BENCH=OFF ${PATTARIO_CMAKE_ARGS:-}
cmake --build "$root/build" -j"$(nproc)"
db="$(sed -n 's/^PATTARIO_DATABASE:FILEPATH=//p' "$root/build/CMakeCache.txt")"
if [ ! -e "$db" ]; then
  mkdir -p "$(dirname "$db")"
  "$root/build/pattario-cli" init "$db" --sample
  echo "Creato il database di esempio: $db"
fi
exec "$root/build/pattario"
