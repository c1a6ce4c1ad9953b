# The Windows build: blurbit.exe cross-built with MinGW, its unit tests run
# under Wine through CTest, the README's build checked for what users get,
# then the end-to-end suite of the Linux build run against blurbit.exe, once
# as root and once, for the read-only cases that Wine does not enforce for
# root, as an unprivileged user.  The fault catalogue's Windows rows run in
# the first: a DESCRIPT.ION held open by another Windows program, Ctrl-C
# typed through a terminal (tmux), a kill, a report to a full disk.
set -euo pipefail
stage_started=$(date +%s%3N)
source tools/wine-session.sh

ctest --test-dir build-win --output-on-failure -j "$jobs"

# blurbit.exe as the README builds it, for users: a Release build with no
# symbols or debug sections, and no test programs.
echo "== blurbit.exe the README's way"
readme_win=$top/build-win-readme
cmake -S . -B "$readme_win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build "$readme_win" -j "$jobs" >/dev/null
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$readme_win/CMakeCache.txt" ||
  { echo "FAIL: the README's Windows build is not a Release build"; exit 1; }
[ ! -e "$readme_win/tests" ] || { echo "FAIL: the README's Windows build made the tests"; exit 1; }
if x86_64-w64-mingw32-objdump -h "$readme_win/blurbit.exe" | grep -q debug ||
   ! x86_64-w64-mingw32-objdump -t "$readme_win/blurbit.exe" | grep -qx 'no symbols'; then
  echo "FAIL: the README's blurbit.exe is not stripped"
  exit 1
fi
echo "blurbit.exe: $(stat -c %s "$readme_win/blurbit.exe") bytes, stripped"

# The end-to-end suite in shards side by side: each test starts blurbit.exe
# several times, and each start of a Wine process takes a while.
run_e2e() {  # run_e2e LOG-PREFIX [gtest arguments]
  local log=$1
  shift
  local shards=$jobs pids=() i status=0
  [ "$shards" -le 8 ] || shards=8
  for ((i = 0; i < shards; i++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$@" >"$log.$i" 2>&1 &
    pids+=($!)
  done
  for ((i = 0; i < shards; i++)); do
    wait "${pids[$i]}" || { status=1; cat "$log.$i"; }
  done
  cat "$log".* | grep -E '^\[  (SKIPPED|FAILED) \] [A-Za-z]' | sed 's/ ([0-9]* ms)$//' | sort -u || true
  cat "$log".* | awk '
    /^\[  PASSED  \] [0-9]+ tests?\./ { passed += $4 }
    /^\[  FAILED  \] [0-9]+ tests?,/ { failed += $4 }
    /^\[  SKIPPED \] [0-9]+ tests?,/ { skipped += $4 }
    END { printf "wine-e2e: %d passed, %d failed, %d skipped\n", passed, failed, skipped }'
  return $status
}

e2e=$wine_work/bin
mkdir -p "$e2e"
# blurbit_hold_file.exe: the other program that holds a DESCRIPT.ION open
# in the fault catalogue's Windows rows, found beside blurbit.exe.
# blurbit_test_unpacker.exe: the unpacker of the tests of /z.
cp build/tests/blurbit_e2e_tests build-win/blurbit.exe build-win/tests/blurbit_hold_file.exe \
  build-win/tests/blurbit_test_unpacker.exe "$e2e/"
chmod 755 "$e2e" "$e2e"/*

echo "== end-to-end suite against blurbit.exe"
BLURBIT_PROGRAM=$e2e/blurbit.exe BLURBIT_RUNNER=wine BLURBIT_WINEPREFIX=$WINEPREFIX \
  run_e2e "$wine_work/e2e-root" "$e2e/blurbit_e2e_tests"

# As root, Wine writes to files whatever their mode bits.  The read-only
# cases run again as nobody, with a prefix and a home of that user's own.
if [ "$(id -u)" -eq 0 ]; then
  echo "== read-only cases as an unprivileged user"
  nobody=$wine_work/nobody
  mkdir -p "$nobody/home" "$nobody/tmp"
  chown -R 65534:65534 "$nobody"
  as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups
             env HOME="$nobody/home" TMPDIR="$nobody/tmp" WINEPREFIX="$nobody/prefix")
  stop_nobody() { TMPDIR="$nobody/tmp" wine_stop "$nobody/prefix" "${as_nobody[@]}"; }
  trap 'stop_nobody; wine_session_end' EXIT
  "${as_nobody[@]}" mkdir -p "$nobody/prefix"
  nobody_started=$(date +%s%3N)
  "${as_nobody[@]}" wineboot -i </dev/null >"$wine_work/wineboot-nobody.log" 2>&1
  "${as_nobody[@]}" wineserver -w  # the registry on the disk, as in tools/wine-session.sh
  "${as_nobody[@]}" wineserver -p
  "${as_nobody[@]}" wineboot </dev/null >>"$wine_work/wineboot-nobody.log" 2>&1
  echo "Wine prefix for nobody made in $(( $(date +%s%3N) - nobody_started )) ms"
  "${as_nobody[@]}" BLURBIT_PROGRAM="$e2e/blurbit.exe" BLURBIT_RUNNER=wine \
    BLURBIT_WINEPREFIX="$nobody/prefix" \
    "$e2e/blurbit_e2e_tests" --gtest_filter='*ReadOnly*:*Unwritable*:*Unreadable*' </dev/null
fi

echo "Windows stage took $(( ($(date +%s%3N) - stage_started) / 1000 )) s"
