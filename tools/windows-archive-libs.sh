#!/usr/bin/env bash
# Builds, for the Windows build, the static libraries that read archives:
# libarchive with liblzma (xz-utils) and libbz2 (bzip2), each from Debian's
# own source package, cross-compiled with MinGW against Debian's
# libz-mingw-w64-dev, so that blurbit.exe reads the same archives as the
# Linux build and still needs no DLL of ours.
#
#   tools/windows-archive-libs.sh DIR
#
# leaves DIR/prefix/{include,lib}.  Built once: a later call with the same
# DIR finds DIR/prefix/done and does nothing.  cmake/ calls it when it
# configures a Windows build (into that build tree).
set -euo pipefail
out=$(realpath -m "${1:?usage: $0 DIR}")
prefix=$out/prefix
[ -e "$prefix/done" ] && exit 0
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
sudo_=""
[ "$(id -u)" -eq 0 ] || sudo_=sudo
lock=(-o DPkg::Lock::Timeout=900)

# apt-get source needs deb-src lines.  They go in a sources file of their
# own: an `apt-get update` that saw only deb-src lines would drop the
# binary package lists.
sources=/etc/apt/sources.list.d/blurbit-deb-src.sources
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  echo "Adding $sources for apt-get source"
  $sudo_ tee "$sources" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $sudo_ apt-get "${lock[@]}" update -qq
fi

sources_dir=$out/sources
mkdir -p "$sources_dir"
fetch() {  # fetch SOURCE-PACKAGE: its unpacked tree's path on stdout
  local tree
  tree=$(find "$sources_dir" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n 1)
  if [ -z "$tree" ]; then
    (cd "$sources_dir" && apt-get source -qq "$1" >/dev/null 2>"$sources_dir/$1.log") ||
      { cat "$sources_dir/$1.log" >&2; exit 1; }
    tree=$(find "$sources_dir" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n 1)
  fi
  echo "$tree"
}
bzip2_src=$(fetch bzip2)
xz_src=$(fetch xz-utils)
libarchive_src=$(fetch libarchive)

mingw=x86_64-w64-mingw32
cc=$(command -v $mingw-gcc-posix || command -v $mingw-gcc)
mkdir -p "$prefix/include" "$prefix/lib"

echo "libbz2 from $(basename "$bzip2_src")"
bz_build=$out/build-bzip2
rm -rf "$bz_build"
mkdir -p "$bz_build"
for unit in blocksort huffman crctable randtable compress decompress bzlib; do
  "$cc" -O2 -D_FILE_OFFSET_BITS=64 -c "$bzip2_src/$unit.c" -o "$bz_build/$unit.o"
done
$mingw-ar rcs "$prefix/lib/libbz2.a" "$bz_build"/*.o
cp "$bzip2_src/bzlib.h" "$prefix/include/"

toolchain=$top/cmake/mingw-w64-x86_64.cmake
echo "liblzma from $(basename "$xz_src")"
cmake -S "$xz_src" -B "$out/build-xz" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
  >"$out/xz-configure.log" 2>&1 || { cat "$out/xz-configure.log"; exit 1; }
cmake --build "$out/build-xz" -j "$jobs" --target liblzma >"$out/xz-build.log" 2>&1 ||
  { tail -n 40 "$out/xz-build.log"; exit 1; }
cp "$out/build-xz/liblzma.a" "$prefix/lib/"
cp -r "$xz_src/src/liblzma/api/lzma" "$xz_src/src/liblzma/api/lzma.h" "$prefix/include/"

echo "libarchive from $(basename "$libarchive_src")"
# Only the readers and filters that the program uses; no tools, no tests,
# no crypto or XML libraries.  CMake 3.25 needs an emulator for the
# ZLIB_WINAPI try-run when cross-compiling: the toolchain gives wine.
off=()
for feature in OPENSSL MBEDTLS NETTLE LIBB2 LZ4 LZO LIBXML2 EXPAT PCREPOSIX PCRE2POSIX ZSTD \
               CNG TAR CPIO CAT TEST ACL XATTR ICONV WERROR INSTALL; do
  off+=("-DENABLE_$feature=OFF")
done
cmake -S "$libarchive_src" -B "$out/build-libarchive" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "${off[@]}" \
  -DENABLE_ZLIB=ON -DENABLE_BZip2=ON -DENABLE_LZMA=ON \
  -DZLIB_INCLUDE_DIR=/usr/$mingw/include -DZLIB_LIBRARY=/usr/$mingw/lib/libz.a \
  -DBZIP2_INCLUDE_DIR="$prefix/include" -DBZIP2_LIBRARIES="$prefix/lib/libbz2.a" \
  -DBZIP2_LIBRARY_RELEASE="$prefix/lib/libbz2.a" \
  -DLIBLZMA_INCLUDE_DIR="$prefix/include" -DLIBLZMA_LIBRARY="$prefix/lib/liblzma.a" \
  -DLIBLZMA_LIBRARY_RELEASE="$prefix/lib/liblzma.a" -DLIBLZMA_HAS_AUTO_DECODER=ON \
  -DLIBLZMA_HAS_EASY_ENCODER=ON -DLIBLZMA_HAS_LZMA_PRESET=ON \
  -DCMAKE_C_FLAGS="-DLZMA_API_STATIC" \
  >"$out/libarchive-configure.log" 2>&1 || { tail -n 60 "$out/libarchive-configure.log"; exit 1; }
cmake --build "$out/build-libarchive" -j "$jobs" --target archive_static \
  >"$out/libarchive-build.log" 2>&1 || { tail -n 40 "$out/libarchive-build.log"; exit 1; }
cp "$out/build-libarchive/libarchive/libarchive_static.a" "$prefix/lib/libarchive.a"
cp "$libarchive_src/libarchive/archive.h" "$libarchive_src/libarchive/archive_entry.h" \
  "$prefix/include/"
grep -E '^(HAVE_LIBLZMA|HAVE_LZMA_H|HAVE_BZLIB_H|HAVE_LIBBZ2|HAVE_ZLIB_H):' \
  "$out/build-libarchive/CMakeCache.txt" || true
for wanted in HAVE_LZMA_H HAVE_BZLIB_H HAVE_ZLIB_H; do
  grep -q "^#define $wanted 1" "$out/build-libarchive/config.h" ||
    { echo "libarchive was configured without $wanted"; exit 1; }
done
touch "$prefix/done"
echo "Archive libraries for Windows in $prefix"
