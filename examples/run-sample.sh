#!/usr/bin/env bash
# Builds the program and runs it on a copy of the sample area, so that the
# tracked files stay as they are.  Extra arguments go to the program
# (try /s or /l).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target blurbit >/dev/null
rm -rf build/sample-area
cp -r examples/area build/sample-area
cd build/sample-area
../blurbit "$@"
echo
echo "--- descript.ion, as written (hidden: user.DOSATTRIB = 0x2):"
cat descript.ion
