#!/usr/bin/env bash
# Installs the program as a user would and runs what got installed:
#  - the manual page formats without a single groff or mandoc warning;
#  - `cmake --install` puts bin/blurbit and the compressed page in place;
#  - `cpack -G DEB` makes a package with the right files, fields and libc6
#    dependency, both from this stage's build and from one made the
#    README's way (the default prefix, /usr/local);
#  - dpkg installs it into a scratch root with a database of its own (the
#    machine's own packages are not touched), `man -w` finds the page there,
#    and the installed binary converts copies of the sample area, in the
#    current directory and through an AREA.DAT on Wine drives C: and D:;
#  - dpkg removes it again, leaving nothing behind.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD
build=$top/build-package
scratch=$build/scratch
started=$SECONDS

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Compares a file with the expected bytes given as a printf format.
expect_bytes() {
  local what=$1 file=$2 format=$3
  # shellcheck disable=SC2059
  if ! cmp -s <(printf "$format") "$file"; then
    echo "--- expected $what:" >&2
    # shellcheck disable=SC2059
    printf "$format" | od -c >&2
    echo "--- got:" >&2
    od -c "$file" >&2
    fail "$what differs"
  fi
}

echo "-- manual page"
warnings=$(groff -ww -man -z doc/blurbit.1 2>&1)
[ -z "$warnings" ] || fail "groff warns about doc/blurbit.1: $warnings"
warnings=$(mandoc -Tlint -W warning doc/blurbit.1 2>&1) || true
[ -z "$warnings" ] || fail "mandoc warns about doc/blurbit.1: $warnings"
lexgrog doc/blurbit.1 | grep -q 'blurbit - ' || fail "whatis can't read the NAME section"

echo "-- build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DBLURBIT_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
rm -rf "$scratch"
mkdir -p "$scratch"

echo "-- cmake --install"
DESTDIR=$scratch/destdir cmake --install "$build" >/dev/null
[ -x "$scratch/destdir/usr/bin/blurbit" ] || fail "no usr/bin/blurbit"
page=$scratch/destdir/usr/share/man/man1/blurbit.1.gz
[ -f "$page" ] || fail "no usr/share/man/man1/blurbit.1.gz"
zcat "$page" | cmp -s - doc/blurbit.1 || fail "the installed page is not doc/blurbit.1"
installed=$(cd "$scratch/destdir" && find . -type f | sort | tr '\n' ' ')
[ "$installed" = "./usr/bin/blurbit ./usr/share/man/man1/blurbit.1.gz " ] ||
  fail "cmake --install installed: $installed"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
if [ ! -x "$scratch/prefix/bin/blurbit" ] || [ ! -f "$scratch/prefix/share/man/man1/blurbit.1.gz" ]; then
  fail "--prefix is not honoured"
fi

echo "-- cpack -G DEB"
# Makes the package in build directory $1; its path is left in $deb.
make_package() {
  rm -f "$1"/blurbit_*.deb
  (cd "$1" && cpack -G DEB >/dev/null 2>"$scratch/cpack.err") ||
    { cat "$scratch/cpack.err" >&2; fail "cpack in $1"; }
  local debs=("$1"/blurbit_*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "no single blurbit_*.deb in $1"
  fi
  deb=${debs[0]}
}
# The files a package holds, each where Debian wants it whatever prefix the
# build was configured with, and nothing else.
check_contents() {
  local contents=$1
  grep -q '^-rwxr-xr-x root/root .* \./usr/bin/blurbit$' "$contents" ||
    fail "usr/bin/blurbit is not root's with mode 755"
  grep -q '^-rw-r--r-- root/root .* \./usr/share/man/man1/blurbit\.1\.gz$' "$contents" ||
    fail "no ./usr/share/man/man1/blurbit.1.gz of mode 644"
  grep -q '^-rw-r--r-- root/root .* \./usr/share/doc/blurbit/copyright$' "$contents" ||
    fail "no ./usr/share/doc/blurbit/copyright"
  grep -q '^-rw-r--r-- root/root .* \./usr/share/doc/blurbit/changelog\.Debian\.gz$' "$contents" ||
    fail "no ./usr/share/doc/blurbit/changelog.Debian.gz"
  local files
  files=$(grep -v '^d' "$contents" | awk '{ print $NF }' | sort | tr '\n' ' ')
  [ "$files" = "./usr/bin/blurbit ./usr/share/doc/blurbit/changelog.Debian.gz \
./usr/share/doc/blurbit/copyright ./usr/share/man/man1/blurbit.1.gz " ] ||
    fail "the package holds: $files"
}

# First as the README builds it: a Release build with the default prefix,
# /usr/local, which the package must not take for its own.
readme_build=$top/build-package-readme
cmake -S . -B "$readme_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$readme_build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
make_package "$readme_build"
echo "$(basename "$deb") (built as the README says):"
dpkg -c "$deb" | tee "$scratch/contents-readme"
check_contents "$scratch/contents-readme"

make_package "$build"
echo "$(basename "$deb"):"
dpkg -c "$deb" | tee "$scratch/contents"
check_contents "$scratch/contents"
dpkg-deb -I "$deb" >"$scratch/info"
grep -E '^ Depends: .*\blibc6 \(>= [0-9.]+\)' "$scratch/info" || fail "no versioned libc6 dependency"
field() { dpkg-deb -f "$deb" "$1"; }
# The README promises libc6 and libarchive13 alone: the program links no
# C++ runtime, and reads archives with Debian's libarchive.
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//' | sort | tr '\n' ';')
[[ "$depends" =~ ^libarchive13\ \(\>=\ [0-9.]+\)\;libc6\ \(\>=\ [0-9.]+\)\;$ ]] ||
  fail "Depends: $(field Depends), not libc6 and libarchive13 alone"

[ "$(field Package)" = blurbit ] || fail "Package: $(field Package)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ "$(field Maintainer)" = "BLURBIT developers <blurbit@example.invalid>" ] ||
  fail "Maintainer: $(field Maintainer)"
description=$(field Description)
[ "$(printf '%s\n' "$description" | head -n 1)" = \
  "turn Maximus FILES.BBS lists into 4DOS DESCRIPT.ION files" ] || fail "summary: $description"
[ "$(printf '%s\n' "$description" | wc -l)" -gt 4 ] || fail "no long description"
if printf '%s\n' "$description" | awk 'length > 80 { bad = 1 } END { exit !bad }'; then
  fail "description lines longer than 80 characters"
fi
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/blurbit >"$scratch/packaged"
file "$scratch/packaged" | grep -q ', stripped' || fail "the packaged binary is not stripped"
# libarchive is loaded at the first archive, not at the start: the binary
# itself needs the C library alone.
needed=$(readelf -d "$scratch/packaged" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
[ "$needed" = "libc.so.6 " ] || fail "the packaged binary needs $needed, not libc.so.6 alone"

echo "-- dpkg -i into a scratch root"
# The root's database knows the machine's packages that blurbit needs, so
# that dpkg checks the dependencies against what the binary will run on.
root=$scratch/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/available"
declare -A known=()
queue=$(field Depends)
: >"$admin/status"
while [ -n "$queue" ]; do
  names=$(printf '%s\n' "$queue" | tr ',|' '\n\n' | sed 's/(.*)//; s/:any//; s/[[:space:]]//g' | sed '/^$/d')
  queue=""
  for name in $names; do
    [ -z "${known[$name]:-}" ] || continue
    known[$name]=1
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' || continue
    dpkg-query -s "$name" >>"$admin/status"
    echo >>"$admin/status"
    touch "$admin/info/$(dpkg-query -W -f='${binary:Package}' "$name").list"
    queue="$queue, $(dpkg-query -W -f='${Depends}, ${Pre-Depends}' "$name")"
  done
done
# A machine set up to drop manual pages (path-exclude in dpkg.cfg.d, as in
# slim images) must still let this one through: the test is about the page.
dpkg --root="$root" --path-include='/usr/share/man/man1*' \
  -i "$deb" >"$scratch/dpkg-i.out" 2>&1 ||
  { cat "$scratch/dpkg-i.out" >&2; fail "dpkg -i"; }
if grep -q 'warning' "$scratch/dpkg-i.out"; then
  cat "$scratch/dpkg-i.out" >&2
  fail "dpkg -i warned"
fi
[ "$(dpkg-query --root="$root" -W -f='${Status}' blurbit)" = "install ok installed" ] ||
  fail "dpkg does not list blurbit as installed"
dpkg --root="$root" -L blurbit | grep -qx /usr/bin/blurbit || fail "dpkg -L lacks /usr/bin/blurbit"
program=$root/usr/bin/blurbit
[ -x "$program" ] || fail "no $program"

found=$(MANPATH=$root/usr/share/man man -w blurbit)
[ "$found" = "$root/usr/share/man/man1/blurbit.1.gz" ] || fail "man -w blurbit gave: $found"
man_warnings=$(MANPATH=$root/usr/share/man MANWIDTH=80 man --warnings blurbit 2>&1 >"$scratch/page.txt")
[ -z "$man_warnings" ] || fail "man warns: $man_warnings"
grep -q 'user\.DOSATTRIB' "$scratch/page.txt" || fail "the formatted page lacks its Unix host section"

echo "-- the installed program on the sample area"
# A Wine prefix as a sysop would set it up: C: is the BBS's drive, D: holds
# more file areas, Z: is the whole file system.
export WINEPREFIX=$scratch/wine
drive_c=$scratch/dosc
drive_d=$scratch/dosd
mkdir -p "$WINEPREFIX/dosdevices" "$drive_c/MAX/file" "$drive_c/MAX/lists" "$drive_d/files/games"
ln -s "$drive_c" "$WINEPREFIX/dosdevices/c:"
ln -s "$drive_d" "$WINEPREFIX/dosdevices/d:"
ln -s / "$WINEPREFIX/dosdevices/z:"
cp -r examples/area "$drive_c/MAX/file/upload"
: >"$drive_d/files/games/GAME.ARJ"
printf 'GAME.ARJ    /t {10} Space game\r\n' >"$drive_c/MAX/lists/games.bbs"

# An AREA.DAT of 1120-byte records (tools/area_dat.py).
PYTHONPATH=$top/tools python3 - "$drive_c/MAX/AREA.DAT" <<'EOF'
import sys
from area_dat import Area, write
write(sys.argv[1], [Area("Uploads", "C:\\MAX\\FILE\\UPLOAD\\"), Area("Chat"),
                    Area("CDROM", "G:\\CDROM\\"),
                    Area("Games", "D:\\FILES\\GAMES\\", "C:\\MAX\\LISTS\\GAMES.BBS")])
EOF

# The console has Linux line ends (LF); the DESCRIPT.ION files have CR LF.
banner='\nBLURBIT  Maximus files.bbs --> 4DOS descript.ion utility, ver. 0.82/b4\n'
done_='\n\nDone! Good luck, and win awards!\n'
hidden() { [ "$(getfattr --only-values -n user.DOSATTRIB "$1" 2>/dev/null)" = 0x2 ] || fail "$1 is not hidden"; }
# Runs the program; its output is in $scratch/out, less the copyright line
# (the banner's third), which must be there.
run() {
  local status=0
  "$program" "$@" >"$scratch/out.raw" || status=$?
  [ $status -eq 0 ] || fail "blurbit $* exited with $status"
  sed -n '3p' "$scratch/out.raw" | grep -q '^Copyright ' || fail "no copyright line"
  sed '3d' "$scratch/out.raw" >"$scratch/out"
}

upload=$drive_c/MAX/file/upload
(cd "$upload" && run)
expect_bytes "output in the current directory" "$scratch/out" \
  "$banner"'\nProcessing C:\\MAX\\file\\upload\\files.bbs\nFinding/writing descriptions...'"$done_"
expect_bytes "descript.ion" "$upload/descript.ion" \
  'EDITOR.ZIP [03] Small text editor\r\nGAME.ARJ [10] Space game, the classic\r\nTOOLS.LZH Disk tools, version 2\r\nREADME.TXT Read me first\r\n'
hidden "$upload/descript.ion"
cmp -s <(cd examples/area && find . | sort) <(cd "$upload" && find . ! -name descript.ion | sort) ||
  fail "the area holds more than it did and its descript.ion"

rm "$upload/descript.ion"
(cd "$scratch" && run '/fC:\MAX\AREA.DAT' /xg)
expect_bytes "output with /f" "$scratch/out" \
  "$banner"'\nSearching C:\\MAX\\AREA.DAT for file areas...\nFound Area: Uploads    Path: C:\\MAX\\FILE\\UPLOAD\\\nFound Area: Games      Path: D:\\FILES\\GAMES\\\n\nFinding/writing descriptions...'"$done_"
cmp -s "$upload/descript.ion" <(printf 'EDITOR.ZIP [03] Small text editor\r\nGAME.ARJ [10] Space game, the classic\r\nTOOLS.LZH Disk tools, version 2\r\nREADME.TXT Read me first\r\n') ||
  fail "the Uploads area's descript.ion"
expect_bytes "the Games area's descript.ion" "$drive_d/files/games/descript.ion" 'GAME.ARJ {10} Space game\r\n'
hidden "$drive_d/files/games/descript.ion"
[ ! -e "$drive_c/MAX/lists/descript.ion" ] || fail "a descript.ion beside the Games list"

# Unix-style switches: counters in braces stripped, drives C and G skipped.
(cd "$scratch" && run -s '-c{' '-fc:\max\area.dat' -xCG)
expect_bytes "output with -s -c{ -x" "$scratch/out" \
  "$banner"'\nSearching c:\\max\\area.dat for file areas...\nFound Area: Games      Path: D:\\FILES\\GAMES\\\n\nFinding/writing descriptions...'"$done_"
expect_bytes "the Games area's descript.ion with -s -c{" "$drive_d/files/games/descript.ion" \
  'GAME.ARJ Space game\r\n'
hidden "$drive_d/files/games/descript.ion"

status=0
"$program" '/?' >"$scratch/out.raw" || status=$?
[ $status -eq 1 ] || fail "blurbit /? exited with $status, not 1"
grep -qF 'BLURBIT [/f<filename>] [/s] [/c<char>] [/l] [/n] [/x<drive(s)>] [/?]' "$scratch/out.raw" ||
  fail "the help text lacks its syntax line"
status=0
"$program" --version >"$scratch/out.raw" || status=$?
[ $status -eq 0 ] || fail "blurbit --version exited with $status, not 0"
expect_bytes "the version" "$scratch/out.raw" 'blurbit 0.82/b4\n'
unset WINEPREFIX

echo "-- dpkg -r"
dpkg --root="$root" -r blurbit >"$scratch/dpkg-r.out" 2>&1 ||
  { cat "$scratch/dpkg-r.out" >&2; fail "dpkg -r"; }
left=$(cd "$root" && find . -path ./var -prune -o -print | sort | tr '\n' ' ')
[ "$left" = ". " ] || fail "dpkg -r left: $left"

rm -rf "$scratch"
echo "Package stage passed in $((SECONDS - started)) s."
