# The Linux build and the Windows build side by side: the same fixture trees,
# current-directory runs and AREA.DAT runs go through both, in the same
# directories and with the same drive table (the Wine prefix's: C: is its
# drive_c, Z: is /).  Standard output (after CR LF is turned into LF: each
# build writes its own system's line end to the console), the exit status
# and every file left behind (bytes, mode, DOS attributes with the archive
# bit masked, since Wine adds it) must be the same; every DESCRIPT.ION is
# compared byte for byte.
set -euo pipefail
stage_started=$(date +%s%3N)
source tools/wine-session.sh

linux=$top/build/blurbit
windows=$top/build-win/blurbit.exe
# The real data that the Linux build's tests use.
realdata=$(sed -n 's/^BLURBIT_REALDATA_DIR:PATH=//p' build/CMakeCache.txt 2>/dev/null)
realdata=${realdata:-$top/../shared/realdata}
# Short, so that the printed paths stay within what the program takes.
base=$(mktemp -d /tmp/bbd-XXXXXX)
unmount_full() {
  if mountpoint -q "$tree/full" 2>/dev/null; then umount "$tree/full"; fi
}
trap 'unmount_full; rm -rf "$base"; wine_session_end' EXIT
tree=$base/t
on_c=$WINEPREFIX/drive_c/bbd  # C:\bbd, an area on another drive
home=$base/home
mkdir -p "$home"

dos() {  # the DOS view of a host path under Z:
  printf 'Z:%s' "${1//\//\\}"
}

put() {  # put FILE TEXT: TEXT with backslash escapes (\r, \n, \x1a)
  mkdir -p "$(dirname "$1")"
  printf '%b' "$2" >"$1"
}

hide() {
  setfattr -n user.DOSATTRIB -v "\"${2:-0x2}\"" "$1"  # quoted: a plain 0x.. is read as hex bytes
}

area_record() {  # area_record FILE NAME DIRECTORY LIST: appends a 1120-byte record
  local record=$base/record
  head -c 1120 /dev/zero >"$record"
  printf 'ADAT\x60\x04' | dd of="$record" conv=notrunc status=none
  printf '%s' "$2" | dd of="$record" bs=1 seek=8 conv=notrunc status=none
  printf '%s' "$3" | dd of="$record" bs=1 seek=398 conv=notrunc status=none
  printf '%s' "$4" | dd of="$record" bs=1 seek=638 conv=notrunc status=none
  cat "$record" >>"$1"
}

# --- fixtures: each builds $tree (and $on_c) afresh

# A list with CR LF line ends and most kinds of line: designators, counters
# of each bracket, a name in another case, missing files, lines passed over,
# CP866 text, a long description, and Ctrl-Z before a line that must not count.
basic_area() {  # basic_area DIR
  local long
  long=$(printf 'x%.0s' $(seq 1 300))
  put "$1/FILES.BBS" "EDITOR.ZIP  [03] Small text editor\r\nGAME.ARJ /t Space game\r\n\
game2.arj /b [12] Second game\r\nMISSING.ZIP Not here\r\n   INDENT.ZIP Indented\r\n\
NOSPACE.ZIP\r\nUTIL.LZH /tb {5} (7) [9] Utility with brackets\r\n\
CYR.ZIP \x8f\xe0\xa8\xa2\xa5\xe2 (CP866)\r\nLONG.ZIP $long\r\n\r\n\
---------------------------- separator\r\nDESIG.ZIP /t\r\nCOUNT.ZIP [7]\r\n\
*.ZIP A pattern names no file\r\nGAM?.ARJ Nor does this one\r\n\
TAIL.ZIP last line\x1aAFTER.ZIP after Ctrl-Z\r\n"
  local name
  for name in EDITOR.ZIP GAME.ARJ GAME2.ARJ INDENT.ZIP NOSPACE.ZIP UTIL.LZH CYR.ZIP \
              LONG.ZIP DESIG.ZIP COUNT.ZIP TAIL.ZIP AFTER.ZIP; do
    put "$1/$name" ""
  done
}
fixture_basic() { basic_area "$tree/area"; }

# Line feeds alone, no line end at the close.
fixture_lf() {
  put "$tree/area/FILES.BBS" "ONE.ZIP First\nTWO.ZIP /b [1] Second\nthree.zip Third"
  put "$tree/area/one.zip" ""
  put "$tree/area/TWO.ZIP" ""
  put "$tree/area/THREE.ZIP" ""
}

# The last run's hidden DESCRIPT.ION, in both spellings.
fixture_hidden_old() {
  basic_area "$tree/area"
  put "$tree/area/descript.ion" "OLD.ZIP old\r\n"
  hide "$tree/area/descript.ion"
  basic_area "$tree/upper"
  put "$tree/upper/DESCRIPT.ION" "OLD.ZIP old\r\n"
  hide "$tree/upper/DESCRIPT.ION" 0x26
}

fixture_read_only_old() {
  basic_area "$tree/area"
  put "$tree/area/descript.ion" "OLD.ZIP old\r\n"
  chmod 444 "$tree/area/descript.ion"
}

# Nothing listed is there: the old DESCRIPT.ION goes.
fixture_empty() {
  put "$tree/area/FILES.BBS" "MISSING.ZIP Not here\r\n"
  put "$tree/area/descript.ion" "OLD.ZIP old\r\n"
  hide "$tree/area/descript.ion"
}

fixture_no_list() {
  mkdir -p "$tree/area" "$tree/listdir/FILES.BBS" "$tree/fifo"
  mkfifo "$tree/fifo/FILES.BBS" "$tree/fifo/AREA.DAT"
}

# Directories whose DOS paths need 70 to 79, and 80 or more characters.
fixture_deep() {
  local d=$tree/area
  while [ ${#d} -lt 70 ]; do d=$d/d; done
  deep70=$d
  while [ ${#d} -lt 82 ]; do d=$d/d; done
  deep80=$d
  basic_area "$deep70"
  basic_area "$deep80"
}

# The real list of a document collection, beside its entries (names that
# differ from the list in letter case, directories among them).
fixture_superhacker() {
  mkdir -p "$tree/area"
  cp "$realdata/superhackerdocs/FILES.BBS" "$tree/area/FILES.BBS"
  local kind name
  while IFS=$'\t' read -r kind name; do
    if [ "$kind" = dir ]; then mkdir -p "$tree/area/$name"; else : >"$tree/area/$name"; fi
  done <"$realdata/superhackerdocs/entries.tsv"
}

# An AREA.DAT of our own: areas on Z: in DOS and host spelling, on C:, with
# a list elsewhere, missing, empty, read-only, with a long name.
fixture_areas() {
  local z
  z=$(dos "$tree")
  basic_area "$tree/area"
  fixture_lf_into "$tree/b"
  put "$tree/lists/B.BBS" "ONE.ZIP From a list kept elsewhere\r\n"
  basic_area "$tree/host"
  basic_area "$tree/lower"
  basic_area "$on_c"
  basic_area "$tree/ro"
  put "$tree/ro/descript.ion" "OLD.ZIP old\r\n"
  chmod 444 "$tree/ro/descript.ion"
  put "$tree/empty/FILES.BBS" "MISSING.ZIP Not here\r\n"
  local f=$tree/AREA.DAT
  area_record "$f" "Basic" "$z\\area\\" ""
  area_record "$f" "Lists" "$z\\b\\" "$z\\lists\\B.BBS"
  area_record "$f" "Gone" "$z\\gone\\" ""
  area_record "$f" "" "" ""
  area_record "$f" "HostPath" "$tree/host/" ""
  area_record "$f" "LowerZ" "z${z#Z}\\lower\\" ""
  area_record "$f" "OnDriveC" "C:\\bbd\\" ""
  area_record "$f" "ReadOnly" "$z\\ro\\" ""
  area_record "$f" "Empty" "$z\\empty\\" ""
  area_record "$f" "AVeryLongAreaName" "$z\\area\\" "$z\\area\\files.bbs"
  put "$tree/short.dat" "ADAT"
}
fixture_lf_into() {
  put "$1/FILES.BBS" "ONE.ZIP First\nTWO.ZIP Second"
  put "$1/ONE.ZIP" ""
}

fixture_none() { mkdir -p "$tree"; }

# A full disk: a 64 KiB file system whose list leaves no room for its
# DESCRIPT.ION.  The write fails; the old one stays as it was.
fixture_full() {
  mkdir -p "$tree/full"
  mount -t tmpfs -o size=64k tmpfs "$tree/full"
  local i
  for i in $(seq 1000 1799); do printf 'FILE%04d.ZIP A description of this file\r\n' "$i"; done \
    >"$tree/full/FILES.BBS"
  put "$tree/full/descript.ion" "OLD.ZIP old\r\n"
  hide "$tree/full/descript.ion"
}

# Words that look like patterns stay as typed: "-fAREA.DA?" names no file,
# even where "-fAREA.DAT" is one.
fixture_pattern() {
  basic_area "$tree/area"
  put "$tree/area/-fAREA.DAT" ""
}

# --- running both builds (a run that hangs, on a FIFO say, ends after 60 s
# with status 124)

run_one() {  # run_one BUILD "CWD|ARGUMENTS": the status, then the output
  # CWD is under the tree, or under C:\bbd when it starts with "@c".
  local build=$1 cwd=${2%%|*} words=${2#*|} dir
  local -a args=()
  set -f  # "/?" is a word, not a pattern
  # shellcheck disable=SC2206
  args=($words)
  set +f
  local status=0
  case $cwd in
    @c*) dir=$on_c${cwd#@c} ;;
    *) dir=$tree/$cwd ;;
  esac
  if [ "$build" = linux ]; then
    (cd "$dir" && HOME=$home timeout 60 "$linux" "${args[@]}" </dev/null) >"$base/out" || status=$?
  else
    (cd "$dir" && HOME=$home timeout 60 wine "$windows" "${args[@]}" </dev/null) >"$base/out" || status=$?
  fi
  echo "== $2: status $status"
  sed 's/\r$//' "$base/out"
}

manifest() {  # every entry left: type, mode, size, digest, DOS attributes
  local root label p sum attr
  for label in tree c; do
    if [ $label = tree ]; then root=$tree; else root=$on_c; fi
    [ -e "$root" ] || continue
    (cd "$root" && find . -mindepth 1 | LC_ALL=C sort | while IFS= read -r p; do
       sum=-
       [ -f "$p" ] && [ -r "$p" ] && sum=$(md5sum <"$p" | cut -c1-32)
       attr=$(getfattr --only-values -n user.DOSATTRIB "$p" 2>/dev/null || true)
       [ -z "$attr" ] || attr=$(printf '0x%x' $(( attr & ~0x20 )))
       printf '%s %s %s %s %s\n' "$label" "$(stat -c '%F %a %s' "$p")" "$sum" "${attr:-none}" "$p"
     done)
  done
}

cases=0
descriptions=0
failures=0
differ() {  # differ NAME FIXTURE RUN...: RUN is "CWD|ARGUMENTS"
  local name=$1 fixture=$2 build run d
  shift 2
  for build in linux windows; do
    unmount_full
    rm -rf "$tree" "$on_c"
    chmod -R u+w "$base/$build-$name" 2>/dev/null || true
    rm -rf "$base/$build-$name"
    mkdir -p "$base/$build-$name/descriptions"
    "$fixture"
    for run in "$@"; do
      run_one "$build" "$run"
    done >"$base/$build-$name/output"
    manifest >"$base/$build-$name/manifest"
    unmount_full
    # Every DESCRIPT.ION left, in any spelling, copied for cmp.
    local n=0
    while IFS= read -r d; do
      n=$((n + 1))
      cp "$d" "$base/$build-$name/descriptions/$n"
      echo "$d" >>"$base/$build-$name/descriptions/names"
    done < <(find "$tree" "$on_c" -iname descript.ion -type f 2>/dev/null | LC_ALL=C sort)
  done
  local bad=0
  local L=$base/linux-$name W=$base/windows-$name
  cmp -s "$L/output" "$W/output" || { echo "differ $name: standard output"; diff -a "$L/output" "$W/output" | head -20 || true; bad=1; }
  cmp -s "$L/manifest" "$W/manifest" || { echo "differ $name: files left"; diff "$L/manifest" "$W/manifest" | head -20 || true; bad=1; }
  for d in "$L"/descriptions/[0-9]*; do
    [ -e "$d" ] || continue
    descriptions=$((descriptions + 1))
    cmp "$d" "$W/descriptions/${d##*/}" || bad=1
  done
  if [ -e "$L/descriptions/names" ] || [ -e "$W/descriptions/names" ]; then
    cmp -s "$L/descriptions/names" "$W/descriptions/names" || { echo "differ $name: DESCRIPT.ION names"; bad=1; }
  fi
  cases=$((cases + 1))
  if [ $bad -ne 0 ]; then
    failures=$((failures + 1))
    echo "FAILED $name"
  else
    echo "same   $name ($(grep -c '^== ' "$L/output") runs)"
  fi
}

differ basic fixture_basic "area|" "area|/s" "area|/s /c{" "area|-S -C(" "area|/l" "area|/n" \
  "area|/s /l /n" "area|/q /z" "area|/c<" "area|/?" "area|word" "area|/x"
differ pattern fixture_pattern "area|-fAREA.DA?" "area|-f* /s"
differ lf fixture_lf "area|" "area|/s /l"
differ second-run fixture_basic "area|" "area|/s" "area|/l"
differ hidden-old fixture_hidden_old "area|" "upper|/n"
differ read-only-old fixture_read_only_old "area|"
differ empty fixture_empty "area|"
differ no-list fixture_no_list "area|" "listdir|" "fifo|" "fifo|/fAREA.DAT"
fixture_deep
differ deep fixture_deep "${deep70#"$tree"/}|" "${deep80#"$tree"/}|"
differ superhackerdocs fixture_superhacker "area|" "area|/n /s"
z=$(dos "$tree")
differ areas fixture_areas "|/f$tree/AREA.DAT" "|/fAREA.DAT /xc" "area|/f..\\AREA.DAT /s /xCZ" \
  "|/f$z\\AREA.DAT /xz" "|/f$z\\AREA.DAT /l" "|/f$z\\AREA.DAT" "@c|" "@c|/fZ:AREA.DAT /xz" \
  "@c|/fC:\\bbd\\..\\bbd\\FILES.BBS"
differ area-file-faults fixture_areas "|/f$tree/NOSUCH.DAT" "|/f$tree/short.dat" \
  "|/f$tree/area/FILES.BBS" "|/f$tree/area" "|/f"
if [ "$(id -u)" -eq 0 ] && mkdir -p "$base/m" && mount -t tmpfs -o size=64k tmpfs "$base/m" 2>/dev/null; then
  umount "$base/m"
  differ full-disk fixture_full "full|/n"
else
  echo "skipped full-disk: no tmpfs can be mounted here"
fi
for kind in small small_fwdslash large; do
  differ "realdata-$kind" fixture_none "|/f$realdata/maximus/$kind/AREA.DAT" \
    "|/f$realdata/maximus/$kind/AREA.DAT /s /xz"
done

echo "differential: $cases cases, $descriptions DESCRIPT.ION files compared"
echo "Windows differential stage took $(( ($(date +%s%3N) - stage_started) / 1000 )) s"
echo "differential: $((cases - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
