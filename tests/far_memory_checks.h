// What the far room's functions must do, in plain code that runs both in
// the unit tests (the plain array of Linux and Windows) and as a program
// of its own under DOSBox (the memory that DOS gives): each check gives
// nullptr when it holds, else what went wrong.
#ifndef BLURBIT_TESTS_FAR_MEMORY_CHECKS_H_
#define BLURBIT_TESTS_FAR_MEMORY_CHECKS_H_

#include <stdint.h>
#include <string.h>

#include "platform/far_memory.h"

namespace far_checks {

inline unsigned char pattern(uint32_t place, unsigned seed) {
  return static_cast<unsigned char>((place * 7u + (place >> 8) + seed) & 0xFF);
}

/// Fills `block` through copies of `piece` bytes that start at every
/// offset modulo 16 (the DOS copies move words from a segment of their
/// own), then reads it back through copies of another size.
inline const char* roundTrip(const FarBlock& block, unsigned piece, unsigned seed) {
  static unsigned char near[1024];
  for (uint32_t at = 0; at < block.size;) {
    uint32_t left = block.size - at;
    unsigned take = static_cast<unsigned>(left < piece ? left : piece);
    for (unsigned i = 0; i < take; ++i)
      near[i] = pattern(at + i, seed);
    farPut(block, at, near, take);
    at += take;
  }
  unsigned back = piece % 2 ? piece + 3 : piece - 1;
  for (uint32_t at = 0; at < block.size;) {
    uint32_t left = block.size - at;
    unsigned take = static_cast<unsigned>(left < back ? left : back);
    memset(near, 0, sizeof near);
    farGet(block, at, near, take);
    for (unsigned i = 0; i < take; ++i)
      if (near[i] != pattern(at + i, seed))
        return "a byte read back is not the byte written";
    at += take;
  }
  return nullptr;
}

/// Takes, copies, refuses and gives back as the interface says.
inline const char* checkFarMemory() {
  uint32_t free = farFree();
  if (free < 200 * 1024u)
    return "the room is smaller than 200 KiB";
  uint32_t mark = farMark();

  // Blocks that cross 64 KiB boundaries, of odd sizes, at odd places.
  FarBlock odd, large, kept;
  if (!farTake(13, &odd) || !farTake(3 * 65536u + 7, &large))
    return "a block that fits was refused";
  if (odd.size != 13 || large.size != 3 * 65536u + 7 || large.start < odd.start + odd.size)
    return "blocks overlap or have the wrong size";
  if (!farTakeForRun(1000, &kept))
    return "a block for the run that fits was refused";
  if (kept.start < large.start + large.size)
    return "a block for the run overlaps one from the bottom";
  if (farFree() != free - 13 - (3 * 65536u + 7) - 1000)
    return "the free room is not what was taken from it";
  const char* why;
  if ((why = roundTrip(odd, 5, 1)) || (why = roundTrip(large, 1000, 2)) ||
      (why = roundTrip(large, 999, 3)) || (why = roundTrip(kept, 64, 4)))
    return why;

  // A copy that would reach past its block is not done, either way.
  unsigned char near[32];
  memset(near, 0xAA, sizeof near);
  farPut(odd, 10, near, 4);
  farGet(odd, 0, near, 13);
  for (int i = 0; i < 13; ++i)
    if (near[i] != pattern(static_cast<uint32_t>(i), 1))
      return "a copy past the block's end was done";
  memset(near, 0x55, sizeof near);
  farGet(odd, 12, near, 2);
  if (near[0] != 0x55 || near[1] != 0x55)
    return "a copy from past the block's end was done";
  // The block for the run is not touched by the others.
  if ((why = roundTrip(odd, 7, 5)))
    return why;
  farGet(kept, 0, near, 32);
  for (int i = 0; i < 32; ++i)
    if (near[i] != pattern(static_cast<uint32_t>(i), 4))
      return "a block for the run changed";

  // More than there is is refused; what was taken goes back.
  FarBlock none;
  if (farTake(farFree() + 1, &none) || farTakeForRun(farFree() + 1, &none))
    return "more room than is free was given";
  farRelease(mark);
  if (farFree() != free - 1000)
    return "the room taken from the bottom did not go back";
  return nullptr;
}

}  // namespace far_checks

#endif  // BLURBIT_TESTS_FAR_MEMORY_CHECKS_H_
