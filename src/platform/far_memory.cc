// The bookkeeping of the room of far_memory.h, the same on every system:
// what one area needs is taken from the bottom and given back to a mark;
// what the run keeps is taken from the top.  Where the bytes lie, and how
// they are copied, is the system's (far_memory-dos.cc, far_memory-array.cc).
#include "platform/far_room.h"

namespace {

uint32_t g_taken = 0;  // from the bottom
uint32_t g_top = 0;    // the lowest byte taken from the top
bool g_sized = false;

void sizeTheRoom() {
  if (g_sized)
    return;
  g_sized = true;
  g_top = farRoomSize();
}

}  // namespace

uint32_t farFree() {
  sizeTheRoom();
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

void farForgetTaken() {
  g_taken = 0;
  g_top = 0;
  g_sized = false;
}

#if defined(BLURBIT_DOS_UNPACKERS)
void farDropFree() {
  sizeTheRoom();
  g_top = g_taken;
}
#endif
