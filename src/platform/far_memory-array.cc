// The room of far_memory.h where all memory is near: one plain array, as
// large as the largest /k that the tables allow and a directory's names.
#include "platform/far_room.h"

#include <string.h>

namespace {

// /k's old DESCRIPT.ION of 16 MiB with 2^18 entries of 32 bytes and 2^19
// chain heads of 4 (convert/old_descriptions.h), and room to spare.
const uint32_t kRoomSize = 28u * 1024u * 1024u;

unsigned char g_room[kRoomSize];

}  // namespace

uint32_t farRoomSize() {
  return kRoomSize;
}

void farPut(const FarBlock& block, uint32_t at, const void* from, unsigned count) {
  if (farInside(block, at, count))
    memcpy(g_room + block.start + at, from, count);
}

void farGet(const FarBlock& block, uint32_t at, void* to, unsigned count) {
  if (farInside(block, at, count))
    memcpy(to, g_room + block.start + at, count);
}

// The array stays; only what was taken of it is forgotten.
void farEnd() {
  farForgetTaken();
}
