// The room of far_memory.h on MS-DOS: one block of the memory that DOS has
// free, asked for once (int 21h function 48h) and given back at the exit
// (49h).  The program's header asks for no more memory than its own data
// segment, so everything else in the first 640 KiB is DOS's to give.
//
// A place in the room is a byte offset from the block's first paragraph;
// a copy turns it into a segment and an offset below 16, and moves dwords
// with the string instructions, the other segment in ES (to the room) or in
// DS (from it) for the one instruction.
#include "platform/far_room.h"

#include "platform/far_reach-dos.h"

#include "platform/dos_calls-dos.h"

namespace {

unsigned short g_segment = 0;  // the block's first paragraph; 0 for none
uint32_t g_size = 0;
bool g_asked = false;

// 48h: AX the block's segment; on failure BX the largest free block.
bool allocate(unsigned short* paragraphs, unsigned short* segment) {
  bool failed;
  unsigned short ax = 0x4800;
  unsigned short bx = *paragraphs;
  countDosCall(ax);
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax), "+b"(bx) : : "memory");
  if (failed)
    *paragraphs = bx;
  else
    *segment = ax;
  return !failed;
}

void ask() {
  if (g_asked)
    return;
  g_asked = true;
  // Asking for 1 MiB fails and says how much there is.
  unsigned short paragraphs = 0xFFFF;
  unsigned short segment = 0;
  if (!allocate(&paragraphs, &segment) && (paragraphs == 0 || !allocate(&paragraphs, &segment)))
    return;
  g_segment = segment;
  g_size = static_cast<uint32_t>(paragraphs) << 4;
}

bool inside(const FarBlock& block, uint32_t at, unsigned count) {
  return g_segment != 0 && farInside(block, at, count);
}

unsigned short segmentOf(uint32_t place) {
  return static_cast<unsigned short>(g_segment + (place >> 4));
}

}  // namespace

// Asked for once: after farEnd the room stays gone.
uint32_t farRoomSize() {
  ask();
  return g_size;
}

void farPut(const FarBlock& block, uint32_t at, const void* from, unsigned count) {
  if (!inside(block, at, count) || count == 0)
    return;
  uint32_t place = block.start + at;
  unsigned short segment = segmentOf(place);
  unsigned short offset = static_cast<unsigned short>(place & 15);
  // Four bytes a step, then the bytes left: under DOSBox a step costs
  // about the same whatever its width.
  unsigned left = count & 3;
  count >>= 2;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[segment], %%es\n\t"
      "cld\n\t"
      "rep movsl\n\t"
      "movw %w[left], %%cx\n\t"
      "rep movsb\n\t"
      "popw %%es"
      : "+D"(offset), "+S"(from), "+c"(count)
      : [segment] "r"(segment), [left] "r"(left)
      : "memory", "cc");
}

void farGet(const FarBlock& block, uint32_t at, void* to, unsigned count) {
  if (!inside(block, at, count) || count == 0)
    return;
  uint32_t place = block.start + at;
  unsigned short segment = segmentOf(place);
  unsigned short offset = static_cast<unsigned short>(place & 15);
  unsigned left = count & 3;
  count >>= 2;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w[segment], %%ds\n\t"
      "cld\n\t"
      "rep movsl\n\t"
      "movw %w[left], %%cx\n\t"
      "rep movsb\n\t"
      "popw %%ds"
      : "+S"(offset), "+D"(to), "+c"(count)
      : [segment] "r"(segment), [left] "r"(left)
      : "memory", "cc");
}

FarByte* farReach(const FarBlock& block, uint32_t at) {
  uint32_t place = block.start + at;
  unsigned short segment = segmentOf(place);
  asm volatile("movw %w0, %%fs" : : "r"(segment) : "memory");
  return reinterpret_cast<FarByte*>(static_cast<uintptr_t>(place & 15));
}

void farEnd() {
  if (g_segment == 0)
    return;
  unsigned short ax = 0x4900;
  unsigned short es = g_segment;
  countDosCall(ax);
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[es], %%es\n\t"
      "int $0x21\n\t"
      "popw %%es"
      : "+a"(ax)
      : [es] "r"(es)
      : "memory", "cc");
  g_segment = 0;
  g_size = 0;
  farForgetTaken();
}
