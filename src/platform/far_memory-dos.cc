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

#include "platform/far_lending-dos.h"
#include "platform/far_reach-dos.h"

#include "platform/dos_calls-dos.h"

namespace {

unsigned short g_segment = 0;  // the block's first paragraph; 0 for none
uint32_t g_size = 0;
bool g_asked = false;
#if defined(BLURBIT_DOS_UNPACKERS)
// While the room is lent to a child, or after it could not be taken back:
// the places from `g_lowered` on lie `g_gap` bytes lower in the block.
uint32_t g_lowered = 0xFFFFFFFF;
uint32_t g_gap = 0;
#endif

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
#if defined(BLURBIT_DOS_UNPACKERS)
  if (place >= g_lowered)
    place -= g_gap;
#endif
  return static_cast<unsigned short>(g_segment + (place >> 4));
}

#if defined(BLURBIT_DOS_UNPACKERS)
// 4Ah: the block becomes `paragraphs` long.
bool resize(unsigned short paragraphs) {
  bool failed;
  unsigned short ax = 0x4A00;
  unsigned short bx = paragraphs;
  countDosCall(ax);
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[es], %%es\n\t"
      "int $0x21\n\t"
      "popw %%es"
      : "=@ccc"(failed), "+a"(ax), "+b"(bx)
      : [es] "r"(g_segment)
      : "memory");
  return !failed;
}

// Moves `paragraphs` paragraphs from segment `from` to segment `to`, in
// pieces of 32 KiB: upwards from the last piece, each copied backwards,
// so that overlapping stretches come out whole either way.
void moveParagraphs(unsigned short from, unsigned short to, unsigned short paragraphs) {
  const unsigned short kPiece = 0x800;
  bool up = to > from;
  unsigned short done = 0;
  while (done < paragraphs) {
    unsigned short count = paragraphs - done < kPiece ? paragraphs - done : kPiece;
    unsigned short first = up ? static_cast<unsigned short>(paragraphs - done - count) : done;
    unsigned short bytes = static_cast<unsigned short>(count << 4);
    unsigned short source = up ? static_cast<unsigned short>(bytes - 1) : 0;
    unsigned short target = source;
    asm volatile(
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "movw %w[to], %%es\n\t"
        "movw %w[from], %%ds\n\t"
        "cmpb $0, %b[up]\n\t"
        "je 1f\n\t"
        "std\n"
        "1:\n\t"
        "rep movsb\n\t"
        "cld\n\t"
        "popw %%es\n\t"
        "popw %%ds"
        : "+S"(source), "+D"(target), "+c"(bytes)
        : [to] "r"(static_cast<unsigned short>(to + first)),
          [from] "r"(static_cast<unsigned short>(from + first)), [up] "q"(up)
        : "memory", "cc");
    done = static_cast<unsigned short>(done + count);
  }
}
#endif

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

#if defined(BLURBIT_DOS_UNPACKERS)
void farLendFree() {
  if (g_segment == 0 || g_gap != 0)
    return;
  // The bottom ends at the mark; the top starts where the free room ends.
  uint32_t bottom = (farMark() + 15) & ~static_cast<uint32_t>(15);
  uint32_t top = (farMark() + farFree()) & ~static_cast<uint32_t>(15);
  if (top <= bottom)
    return;
  uint32_t topSize = g_size - top;
  moveParagraphs(segmentOf(top), segmentOf(bottom), static_cast<unsigned short>(topSize >> 4));
  g_lowered = top;
  g_gap = top - bottom;
  resize(static_cast<unsigned short>((g_size - g_gap) >> 4));
}

bool farTakeBackFree() {
  if (g_gap == 0)
    return true;
  if (!resize(static_cast<unsigned short>(g_size >> 4))) {
    farDropFree();
    return false;
  }
  unsigned short lowered = segmentOf(g_lowered);
  uint32_t topSize = g_size - g_lowered;
  g_gap = 0;
  moveParagraphs(lowered, segmentOf(g_lowered), static_cast<unsigned short>(topSize >> 4));
  g_lowered = 0xFFFFFFFF;
  return true;
}
#endif
