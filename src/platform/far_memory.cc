// The room of far_memory.h where all memory is near: one plain array, as
// large as the largest /k that the tables allow and a directory's names.
#include "platform/far_memory.h"

#include <string.h>

namespace {

// /k's old DESCRIPT.ION of 16 MiB with 2^18 entries of 32 bytes and 2^19
// chain heads of 4 (convert/old_descriptions.h), and room to spare.
const uint32_t kRoomSize = 28u * 1024u * 1024u;

unsigned char g_room[kRoomSize];
uint32_t g_taken = 0;          // from the bottom
uint32_t g_top = kRoomSize;    // the lowest byte taken from the top

bool inside(const FarBlock& block, uint32_t at, unsigned count) {
  return count <= kFarCopyMost && at <= block.size && count <= block.size - at;
}

}  // namespace

uint32_t farFree() {
  return g_top - g_taken;
}

bool farTake(uint32_t size, FarBlock* block) {
  if (size > farFree())
    return false;
  block->start = g_taken;
  block->size = size;
  g_taken += size;
  return true;
}

bool farTakeForRun(uint32_t size, FarBlock* block) {
  if (size > farFree())
    return false;
  g_top -= size;
  block->start = g_top;
  block->size = size;
  return true;
}

uint32_t farMark() {
  return g_taken;
}

void farRelease(uint32_t mark) {
  if (mark < g_taken)
    g_taken = mark;
}

void farPut(const FarBlock& block, uint32_t at, const void* from, unsigned count) {
  if (inside(block, at, count))
    memcpy(g_room + block.start + at, from, count);
}

void farGet(const FarBlock& block, uint32_t at, void* to, unsigned count) {
  if (inside(block, at, count))
    memcpy(to, g_room + block.start + at, count);
}

void farEnd() {
  g_taken = 0;
  g_top = kRoomSize;
}
