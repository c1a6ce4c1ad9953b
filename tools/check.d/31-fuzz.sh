#!/usr/bin/env bash
# Each fuzz target for about a minute: the line rules, the area reader and
# the archive reader and the text rule of archive descriptions.
set -euo pipefail
cd "$(dirname "$0")/../.."
fuzz/run "${BLURBIT_FUZZ_SECONDS:-60}" 1
