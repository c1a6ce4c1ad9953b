// The far room of the MS-DOS build read and written in place, for the
// host's own tables that its loops go through (a directory's names, the
// existence test's index): the FS register holds a paragraph of a block,
// and the bytes from there are reached through pointers into FS, with no
// copy into the data segment.  Nothing
// else in the program moves FS while such a loop runs; each reach sets it
// again.
#ifndef BLURBIT_PLATFORM_FAR_REACH_DOS_H_
#define BLURBIT_PLATFORM_FAR_REACH_DOS_H_

#include <stdint.h>

#include "platform/far_memory.h"

/// A byte in the segment that FS holds (clang's address space 257).
typedef __attribute__((address_space(257))) unsigned char FarByte;

/// Points FS at the paragraph where byte `at` of `block` lies, and gives
/// where that byte lies there: byte `at + i` of the block is FarByte
/// `reach + i`, for i up to 64 KiB less 16.  For a block that was taken
/// (none is while DOS gives no room).
FarByte* farReach(const FarBlock& block, uint32_t at = 0);

#endif  // BLURBIT_PLATFORM_FAR_REACH_DOS_H_
