# Sourced by the Windows stages of tools/check.d: builds the Windows
# configuration in build-win, tests included, and gives this shell a
# throwaway Wine prefix under $wine_work with a persistent wineserver, which
# is shut down (and the prefix removed) when the shell exits.  Wine reads no
# standard input and writes no debug chatter here.
top=$PWD
jobs=$(nproc 2>/dev/null || echo 2)

# libarchive, liblzma and libbz2 for blurbit.exe: built once into the build
# tree from Debian's sources (cmake would build them too, at its first
# configuration; here their build shows in the stage's log).
tools/windows-archive-libs.sh build-win/archive-libs
if [ -e build-win/CMakeCache.txt ]; then
  cmake -S . -B build-win -DBLURBIT_WERROR=ON -DBUILD_TESTING=ON >/dev/null
else
  cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBLURBIT_WERROR=ON \
    -DBUILD_TESTING=ON >/dev/null
fi
cmake --build build-win -j "$jobs"
# The Linux build: its end-to-end binary runs blurbit.exe too.
[ -x build/tests/blurbit_e2e_tests ] || { cmake -S . -B build >/dev/null && cmake --build build -j "$jobs"; }

wine_work=$(mktemp -d "${TMPDIR:-/tmp}/blurbit-wine-XXXXXX")
chmod 755 "$wine_work"
export WINEPREFIX=$wine_work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko to offer
export WINEARCH=win64
# Stops the wineserver of a prefix and removes the socket folder that
# Debian's wine makes for it under $TMPDIR (named in the prefix's file
# "wineserver").  wine_stop PREFIX [COMMAND PREFIX...], e.g. setpriv ... env.
wine_stop() {
  local prefix=$1 name
  shift
  WINEPREFIX=$prefix "$@" wineserver -k 2>/dev/null || true
  name=$(cat "$prefix/wineserver" 2>/dev/null || true)
  case $name in
    wine-*) rm -rf "${TMPDIR:-/tmp}/$name" ;;
  esac
}
# Other users' wineservers (the unprivileged run) are stopped by the stage.
wine_session_end() {
  wine_stop "$wine_work/prefix"
  rm -rf "$wine_work"
}
trap wine_session_end EXIT

wine_started=$(date +%s%3N)
mkdir -p "$WINEPREFIX"
wineboot -i </dev/null >"$wine_work/wineboot.log" 2>&1 || { cat "$wine_work/wineboot.log"; exit 1; }
# The wineserver writes the registry out when it ends: then the prefix is
# whole on the disk, and the end-to-end tests make their own prefixes from
# it (tests/e2e_harness.cc) instead of having Wine make each anew.
wineserver -w
wineserver -p  # stays up between the many short runs
# Its first program starts Wine's services, which keep that program's
# output open: the start-up again, with output to the log, so that a
# test's first run under CTest does not wait on them for its output's end.
wineboot </dev/null >>"$wine_work/wineboot.log" 2>&1 || { cat "$wine_work/wineboot.log"; exit 1; }
echo "Wine prefix made in $(( $(date +%s%3N) - wine_started )) ms"
