#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo as the desktop's tools check them, and the batch
# tool's version, which is the build's.
set -euo pipefail
src="$PATTARIO_SOURCE_DIR"
build="$PATTARIO_BUILD_DIR"
desktop-file-validate "$src/data/pattario.desktop"
grep -qx 'Exec=pattario %f' "$src/data/pattario.desktop"
grep -qx 'MimeType=application/vnd.sqlite3;application/x-sqlite3;' "$src/data/pattario.desktop"
appstreamcli validate --no-net "$src/data/it.pattario.Pattario.metainfo.xml"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ "$("$build/pattario-cli" --version)" = "pattario-cli $version" ]
echo ok
