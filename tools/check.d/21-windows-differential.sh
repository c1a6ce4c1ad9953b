# The Linux build and the Windows build side by side (tools/differential.py):
# the same fixture trees, current-directory runs and AREA.DAT runs go through
# both, in the same directories and with the same drive table (the Wine
# prefix's: C: is its drive_c, Z: is /).  Standard output, the exit status
# and every file left behind (bytes, mode, DOS attributes) must be the same.
set -euo pipefail
stage_started=$(date +%s%3N)
source tools/wine-session.sh

# The real data that the Linux build's tests use.
realdata=$(sed -n 's/^BLURBIT_REALDATA_DIR:PATH=//p' build/CMakeCache.txt 2>/dev/null)
realdata=${realdata:-$top/../shared/realdata}

# Through tools/wine-test-run, as CTest runs the Windows unit tests: a run
# that Wine ended before the program started is made again.
python3 tools/differential.py --reference build/blurbit --other build-win/blurbit.exe \
  --other-runner "$top/tools/wine-test-run wine" --realdata "$realdata"
# The descriptions read out of archives, fixtures and real ones alike, by
# the host function of each build (tests/archive_reader_test.cc notes every
# reading): the same answers, reasons and bytes.
echo "== archives read by both builds"
readings=$wine_work/archive-readings
rm -f "$readings".*
BLURBIT_ARCHIVE_READINGS=$readings.linux BLURBIT_REALDATA_DIR=$realdata \
  build/tests/blurbit_tests --gtest_filter='ArchiveReaderTest.*' >"$readings.linux.log" 2>&1 ||
  { cat "$readings.linux.log"; exit 1; }
win_realdata=$(winepath -w "$realdata" 2>/dev/null)
BLURBIT_ARCHIVE_READINGS=$(winepath -w "$readings.windows" 2>/dev/null) BLURBIT_REALDATA_DIR=$win_realdata \
  wine build-win/tests/blurbit_tests.exe --gtest_filter='ArchiveReaderTest.*' \
  >"$readings.windows.log" 2>&1 </dev/null || { cat "$readings.windows.log"; exit 1; }
if ! cmp -s "$readings.linux" "$readings.windows"; then
  diff "$readings.linux" "$readings.windows" | head -n 40
  echo "FAIL: the Windows build reads the archives otherwise than the Linux build"
  exit 1
fi
echo "$(wc -l <"$readings.linux") archives read the same by both builds"
echo "Windows differential stage took $(( ($(date +%s%3N) - stage_started) / 1000 )) s"
