// What each system's far_memory file gives the bookkeeping that all of them
// share (far_memory.cc): how large the room is, and the two copies.  The
// bookkeeping decides what is taken and given back; the system's file
// only knows where the bytes are.
#ifndef BLURBIT_PLATFORM_FAR_ROOM_H_
#define BLURBIT_PLATFORM_FAR_ROOM_H_

#include <stdint.h>

#include "platform/far_memory.h"

/// The room's size in bytes, asked for at the first call (on MS-DOS, all the
/// memory DOS has free); 0 once the room has gone back to the system.
uint32_t farRoomSize();
/// The room is empty again: everything taken is forgotten.  For farEnd.
void farForgetTaken();
/// Nothing more is free: the room keeps what it holds, for the rest of
/// the run (the MS-DOS room that a child left no memory to grow back).
void farDropFree();
/// True when `count` bytes at `at` lie inside the block and one copy may
/// move them.  In line: every copy to and from the room asks it, some ten
/// for each old entry that /k keeps.
inline bool farInside(const FarBlock& block, uint32_t at, unsigned count) {
  return count <= kFarCopyMost && at <= block.size && count <= block.size - at;
}

#endif  // BLURBIT_PLATFORM_FAR_ROOM_H_
