#!/usr/bin/env bash
# The crash test of a batch of replacements on an XFS image (as root; it
# skips, saying so, without xfsprogs or a loop device).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/xfs-crash-test.sh build/blurbit
