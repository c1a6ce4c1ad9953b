# The MS-DOS build: build-dos/blurbit.exe, built with cmake/msdos.cmake, its
# size and the room left in its data segment, then the differential's
# fixtures (tools/differential.py) and the DOS-only ones through DOSBox
# against the Linux build, the far room's own test, and the DOS benchmark
# in its smoke mode.  tools/dos_e2e.py says what is compared and what
# is not: the console is compared with CR LF read as LF, file names
# regardless of case, and the hidden bit not at all, since DOSBox keeps no
# attributes.
set -euo pipefail
stage_started=$(date +%s%3N)
top=$PWD

cmake --no-warn-unused-cli -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/msdos.cmake -DBLURBIT_WERROR=ON >/dev/null
cmake --build build-dos -j 8

exe=build-dos/blurbit.exe
elf=build-dos/blurbit.exe.elf
# The linker script refuses a data segment that does not fit; this says by
# how much it fits, and checks it once more from the symbols.
symbol() {
  local value
  value=$(nm "$elf" | awk -v name="$1" '$3 == name { print $1 }')
  [ -z "$value" ] || echo $((16#$value))
}
code=$(size -A "$elf" | awk '$1 == ".text" { print $2 }')
data=$(size -A "$elf" | awk '$1 == ".data" { print $2 }')
zeroed=$(size -A "$elf" | awk '$1 == ".bss" { print $2 }')
top_of_stack=$(symbol __stack_top)
limit=$(symbol __data_segment_limit)
echo "blurbit.exe: $(stat -c %s "$exe") bytes; code $code bytes;" \
  "data segment $top_of_stack of $limit bytes (data $data, zeroed $zeroed, stack $(symbol __stack_size))"
if [ -z "$top_of_stack" ] || [ "$top_of_stack" -gt "$limit" ]; then
  echo "blurbit.exe: the data segment does not fit in 64 KiB"
  exit 1
fi
# The room that the open work shares out, so that no change takes it all
# unseen: the sizes of January 2027 (code 56,320 bytes, data segment
# 58,816) and the shares of the four open issues on top, code 1,024 +
# 2,560 + 4,096 (the file systems, the archives' descriptions, the
# sysop's unpackers; the nightly runs take none) and data 256 + 256 + 512.
code_most=$((56320 + 1024 + 2560 + 4096))
data_most=$((58816 + 256 + 256 + 512))
echo "blurbit.exe: code $code of $code_most bytes shared out," \
  "data segment $top_of_stack of $data_most"
if [ "$code" -gt "$code_most" ] || [ "$top_of_stack" -gt "$data_most" ]; then
  echo "blurbit.exe: past the room shared out (code $code_most, data segment $data_most bytes)"
  exit 1
fi
[ "$(head -c 2 "$exe")" = "MZ" ] || { echo "blurbit.exe has no MZ header"; exit 1; }

# The real data that the Linux build's tests use; the cases that need it
# are skipped without it, naming the folder (and fail where CI=true).
realdata=$(sed -n 's/^BLURBIT_REALDATA_DIR:PATH=//p' build/CMakeCache.txt 2>/dev/null)
realdata=${realdata:-$top/../shared/realdata}

work=$(mktemp -d /tmp/bbdos-XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 tools/dos_e2e.py "$top/build/blurbit" "$top/$exe" "$work/runs" "$realdata"
# The DOS benchmark in its smoke mode, so that it keeps working
# (bench/README.md).
python3 bench/dos/run --smoke --build build-dos --work "$work/bench"
echo "MS-DOS stage took $(( ($(date +%s%3N) - stage_started) / 1000 )) s"
