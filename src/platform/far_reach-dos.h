// The far room of the MS-DOS build read and written in place, for the
// host's own tables that its loops go through (a directory's names): the
// FS register holds a block's segment, and the block's bytes are reached
// through pointers into FS, with no copy into the data segment.  Nothing
// else in the program moves FS while such a loop runs; each reach sets it
// again.
#ifndef BLURBIT_PLATFORM_FAR_REACH_DOS_H_
#define BLURBIT_PLATFORM_FAR_REACH_DOS_H_

#include <stdint.h>

#include "platform/far_memory.h"

/// A byte in the segment that FS holds (clang's address space 257).
typedef __attribute__((address_space(257))) unsigned char FarByte;

/// Points FS at the paragraph where `block` starts, and gives where its
/// first byte lies there: byte `at` of the block is FarByte `reach + at`,
/// for a block of no more than 64 KiB less 16.  For a block that was
/// taken (none is while DOS gives no room); the offset may be 0.
FarByte* farReach(const FarBlock& block);

#endif  // BLURBIT_PLATFORM_FAR_REACH_DOS_H_
