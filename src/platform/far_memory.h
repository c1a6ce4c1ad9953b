// Room for the tables that grow with an area: /k's old DESCRIPT.ION, the
// names of a directory, and on MS-DOS the area table.  On MS-DOS it lies
// outside the program's one 64 KiB data segment, in memory that DOS gives
// (int 21h function 48h) and that goes back to DOS at the exit (49h); the
// program reaches it only by copying to and from it, so that its own code
// keeps to near pointers.  Elsewhere it is a plain array behind the same
// functions.
//
// What one area needs is taken like a stack, from the bottom of the room,
// and given back together when the area is done (farRelease to the mark
// taken before it).  What the run keeps for its whole length (the area
// table, a directory's names) is taken from the top, and never given back.
#ifndef BLURBIT_PLATFORM_FAR_MEMORY_H_
#define BLURBIT_PLATFORM_FAR_MEMORY_H_

#include <stdint.h>

/// A stretch of the room: `size` bytes from `start`.  An empty block (size
/// 0) holds nothing.
struct FarBlock {
  uint32_t start;
  uint32_t size;
};

/// The most that one copy moves: a copy stays within one 64 KiB segment.
const unsigned kFarCopyMost = 0xFFF0;

/// Bytes of room not yet taken.  On MS-DOS the first call asks DOS for all
/// the memory it has free.
uint32_t farFree();
/// Takes `size` bytes.  False, and nothing taken, when there is not that
/// much free.
bool farTake(uint32_t size, FarBlock* block);
/// Takes `size` bytes from the top of the room, for the rest of the run.
/// False, and nothing taken, when there is not that much free.
bool farTakeForRun(uint32_t size, FarBlock* block);
/// Where the room stands now; farRelease(mark) gives back everything taken
/// since.
uint32_t farMark();
void farRelease(uint32_t mark);

/// Copies `count` bytes (kFarCopyMost at most) from near memory into the
/// block at `at`.  A copy that would reach past the block's end is not done.
void farPut(const FarBlock& block, uint32_t at, const void* from, unsigned count);
/// Copies `count` bytes (kFarCopyMost at most) from the block at `at` into
/// near memory.  A copy that would reach past the block's end is not done.
void farGet(const FarBlock& block, uint32_t at, void* to, unsigned count);

/// Gives the room back to the system: at the run's end.
void farEnd();

#endif  // BLURBIT_PLATFORM_FAR_MEMORY_H_
