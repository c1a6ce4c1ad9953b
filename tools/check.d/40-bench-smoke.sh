#!/usr/bin/env bash
# The benchmarks in their smoke mode: tiny workloads, one run each, no
# target enforced; it fails only when a workload does not run or leaves
# wrong output, so that bench/run keeps working.  The timed runs are
# bench/run without --smoke (see bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/../.."
# --wine: the unchanged tree under Wine too, with the Windows stage's
# blurbit.exe (skipped, saying so, without it, unless CI=true).
python3 bench/run --smoke --wine --program build/blurbit
# The real lists with /m and /m /d (skipped, saying so, without them),
# from where the tests find the real data.
realdata=$(sed -n 's/^BLURBIT_REALDATA_DIR:PATH=//p' build/CMakeCache.txt 2>/dev/null)
realdata=${realdata:-$PWD/../shared/realdata}
python3 bench/columns --program build/blurbit --lists "$realdata/lists"
# /a /z through Debian's arj against a shell loop (skipped without arj).
python3 bench/unpackers --smoke --program build/blurbit
