#!/usr/bin/env bash
# The crash test of a batch of replacements: a run over an area file whose
# areas each replace a changed old DESCRIPT.ION, on an XFS file system of
# its own, is held at one step of its flush (before the syncfs, before the
# first rename, between renames) while the file system is shut down as a
# power cut would (xfs_io shutdown, the log not written out).  After a
# remount each area must hold its old file or its new one, whole.
#
#   tools/xfs-crash-test.sh [path/to/blurbit]
#
# As root, with xfsprogs, strace and a loop device; it skips, saying so,
# where one is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/blurbit}")
areas=8

skip() {
  echo "xfs crash test skipped: $1"
  exit 0
}
[ "$(id -u)" = 0 ] || skip "it needs root to mount a file system"
for tool in mkfs.xfs xfs_io strace losetup; do
  command -v "$tool" >/dev/null || skip "$tool is missing (xfsprogs, strace, mount)"
done
grep -qw xfs /proc/filesystems || modprobe xfs 2>/dev/null || true
grep -qw xfs /proc/filesystems || skip "this kernel has no XFS"

work=$(mktemp -d /tmp/blurbit-xfs-XXXXXX)
mnt=$work/mnt
mkdir "$mnt"
held=""
cleanup() {
  [ -n "$held" ] && kill -KILL "$held" 2>/dev/null || true
  mountpoint -q "$mnt" && umount "$mnt" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
truncate -s 320M "$work/disk.img"
mkfs.xfs -q -f "$work/disk.img"
mount -o loop "$work/disk.img" "$mnt" 2>/dev/null || skip "no loop device to mount the image on"
umount "$mnt"

# The syscall numbers of this machine for the steps held.
syscall_number() {
  printf '#include <sys/syscall.h>\nSYS_%s\n' "$1" | cc -E -P - 2>/dev/null | tail -1
}
declare -A number=([syncfs]=$(syscall_number syncfs) [renameat]=$(syscall_number renameat)
                   [renameat2]=$(syscall_number renameat2) [fsync]=$(syscall_number fsync))

# The areas, their old files durable; the lists say otherwise than the old
# files, in every line.
make_areas() {
  python3 - "$mnt" "$areas" <<'EOF'
import os, sys
sys.path.insert(0, "tools")
import area_dat
root, count = sys.argv[1], int(sys.argv[2])
found = []
for i in range(1, count + 1):
    folder = os.path.join(root, "area%d" % i)
    os.makedirs(folder)
    lines = ["F%06d.ZIP Area %d, file %d\r\n" % (n, i, n) for n in range(3000)]
    with open(os.path.join(folder, "FILES.BBS"), "w", newline="") as f:
        f.writelines(lines)
    with open(os.path.join(folder, "new"), "w", newline="") as f:
        f.writelines(lines)
    with open(os.path.join(folder, "old"), "w", newline="") as f:
        f.writelines(l.replace("Area", "Old area") for l in lines)
    with open(os.path.join(folder, "descript.ion"), "w", newline="") as f:
        f.writelines(l.replace("Area", "Old area") for l in lines)
    found.append(area_dat.Area("Area%d" % i, "Z:" + folder.replace("/", "\\") + "\\"))
area_dat.write(os.path.join(root, "AREA.DAT"), found)
EOF
  sync -f "$mnt"
}

# The run's pid, once it sits in the call `$1` (a syscall number) for half
# a second: strace holds it there.
wait_in_call() {
  local want=$1 tracer=$2 pid="" seen=0
  for _ in $(seq 200); do
    pid=${pid:-$(pgrep -P "$tracer" | head -1 || true)}
    if [ -n "$pid" ] && [ "$(cut -d' ' -f1 "/proc/$pid/syscall" 2>/dev/null)" = "$want" ]; then
      seen=$((seen + 1))
      [ "$seen" -ge 5 ] && { echo "$pid"; return 0; }
    else
      seen=0
    fi
    sleep 0.1
  done
  return 1
}

failed=0
# step: the call held (by number), the calls traced, which of them, how the
# file system goes down ("shutdown": as a power cut, the log not written
# out; "shutdown -f": the log written out first, so that every rename made
# so far is on the disk, and only data that was flushed is), and what else
# strace does: "skip-syncfs" answers the syncfs without making it, a run
# that would not flush its batch, for which a torn file shows that the test
# can see one.
steps=()
for down in "shutdown" "shutdown -f"; do
  steps+=("syncfs:syncfs,fsync:1:$down:" "renameat:rename,renameat,renameat2:1:$down:"
          "renameat:rename,renameat,renameat2:2:$down:" "renameat:rename,renameat,renameat2:5:$down:")
done
steps+=("renameat:rename,renameat,renameat2:5:shutdown -f:skip-syncfs")
for step in "${steps[@]}"; do
  IFS=: read -r call set when down extra <<<"$step"
  more=()
  [ "$extra" = skip-syncfs ] && more=(-e trace="$set,syncfs" -e inject=syncfs:retval=0)
  mount -o loop "$work/disk.img" "$mnt"
  rm -rf "${mnt:?}"/*
  make_areas
  (cd "$mnt" && exec strace -f -qq -o /dev/null -e trace="$set" "${more[@]}" \
       -e inject="$set":delay_enter=30s:when="$when" -- "$program" /n "/fAREA.DAT" >/dev/null) &
  held=$!
  if ! pid=$(wait_in_call "${number[$call]}" "$held"); then
    # renameat(2): whichever the C library calls.
    if [ "$call" = renameat ] && pid=$(wait_in_call "${number[renameat2]}" "$held"); then :; else
      echo "xfs crash test: the run never came to $call #$when"; failed=1
    fi
  fi
  xfs_io -x -c "$down" "$mnt"
  [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null || true
  kill -KILL "$held" 2>/dev/null || true
  wait "$held" 2>/dev/null || true
  held=""
  # The killed run lets go of the file system once it has ended.
  for _ in $(seq 50); do
    umount "$mnt" 2>/dev/null && break
    sleep 0.1
  done
  mountpoint -q "$mnt" && { echo "xfs crash test: the killed run still holds $mnt"; exit 1; }
  mount -o loop "$work/disk.img" "$mnt"
  new=0 old=0 torn=0
  for i in $(seq "$areas"); do
    folder=$mnt/area$i
    # "new" and "old" were made durable with the areas: the expected bytes.
    if cmp -s "$folder/descript.ion" "$folder/new"; then new=$((new + 1))
    elif cmp -s "$folder/descript.ion" "$folder/old"; then old=$((old + 1))
    else torn=$((torn + 1)); echo "  area$i: neither its old nor its new DESCRIPT.ION"; fi
  done
  echo "xfs $down at $call #$when${extra:+ ($extra)}: $new areas new, $old old, $torn neither"
  if [ "$extra" = skip-syncfs ]; then
    [ "$torn" = 0 ] && echo "  (the run that skips its flush tore nothing this time)"
  elif [ "$torn" != 0 ]; then
    failed=1
  fi
  umount "$mnt"
done
[ "$failed" = 0 ] && echo "xfs crash test passed: every area whole after each crash."
exit "$failed"
