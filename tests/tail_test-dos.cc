// Starts a program with a command tail of our choosing, as a shell would:
// DOSBox's own shell cuts every line to 126 characters and a CR, where
// 4DOS fills all 127 characters of the PSP with a longer line, leaves out
// the CR and puts the line's length modulo 256 in the length byte.  The
// program inherits the environment (a CMDLINE set by the batch file) and
// the standard handles; the exit status is the program's
// (tools/dos_e2e.py runs it).
//
//   tail_test.exe PROGRAM TAILFILE [LENGTH [PARAGRAPHS]]
//
// TAILFILE's bytes (127 at most) are the tail; a CR follows where it fits.
// LENGTH is the length byte (the file's length when it is not given).
// With PARAGRAPHS, the memory that DOS has free but that many paragraphs
// is taken before the start, so that the program runs with little memory.
#include <stdint.h>

#include "platform/host.h"

namespace {

// What EXEC (4B00h) takes: the environment (0: the parent's), the tail and
// the two FCBs, each as offset and segment.
struct ExecBlock {
  uint16_t environment;
  uint16_t tail, tailSegment;
  uint16_t fcb1, fcb1Segment;
  uint16_t fcb2, fcb2Segment;
} __attribute__((packed));

unsigned char g_tail[1 + 127 + 1];
unsigned char g_fcb[37];
ExecBlock g_block;

uint16_t offsetOf(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<unsigned long>(p));
}

// True when DOS started the program and it has ended.
bool execute(const char* program) {
  uint16_t ax = 0x4B00;
  bool failed;
  // DOS keeps SS:SP for the parent; the other registers are the child's
  // when it comes back, so the segments and EBP are kept on the stack.
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popl %%ebp\n\t"
      "movzwl %%sp, %%esp"
      : "=@ccc"(failed), "+a"(ax)
      : "d"(program), "b"(&g_block)
      : "memory", "ecx", "esi", "edi");
  return !failed;
}

// A decimal number of 0 to 65535, or -1.
long numberOf(const char* text) {
  long n = 0;
  for (; *text >= '0' && *text <= '9' && n <= 0xFFFF; ++text)
    n = n * 10 + (*text - '0');
  return *text || n > 0xFFFF ? -1 : n;
}

// 48h: true when DOS gave a block of `paragraphs` (BX); on failure BX is
// the largest block there is.
bool allocate(uint16_t* paragraphs) {
  uint16_t ax = 0x4800;
  bool failed;
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax), "+b"(*paragraphs) : : "memory");
  return !failed;
}

// Takes what DOS has free but `paragraphs` (and the 16 bytes of the block's
// own header), from the bottom of the largest block, where the program
// will be loaded above it.  The block stays taken until this program ends.
bool leaveFree(uint16_t paragraphs) {
  uint16_t largest = 0xFFFF;
  if (allocate(&largest))
    return false;  // 1 MiB free: not on DOS
  if (largest <= paragraphs + 1)
    return true;  // no more than that is free already
  uint16_t take = static_cast<uint16_t>(largest - paragraphs - 1);
  return allocate(&take);
}

// The exit status of the program that ended last (4Dh).
int childStatus() {
  uint16_t ax = 0x4D00;
  asm volatile("int $0x21" : "+a"(ax) : : "memory");
  return ax & 0xFF;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5)
    return 9;
  Host* host = systemHost();
  int handle = host->openForReading(argv[2]);
  if (handle < 0)
    return 9;
  long length = host->readHandle(handle, g_tail + 1, 128);
  host->closeHandle(handle);
  if (length < 0 || length > 127)
    return 9;
  g_tail[0] = static_cast<unsigned char>(length);
  if (length < 127)
    g_tail[1 + length] = '\r';
  if (argc > 3) {
    long byte = numberOf(argv[3]);
    if (byte < 0 || byte > 255)
      return 9;
    g_tail[0] = static_cast<unsigned char>(byte);
  }
  if (argc > 4) {
    long paragraphs = numberOf(argv[4]);
    if (paragraphs < 0 || !leaveFree(static_cast<uint16_t>(paragraphs)))
      return 9;
  }
  uint16_t ds;
  asm("movw %%ds, %0" : "=r"(ds));
  g_block = {0, offsetOf(g_tail), ds, offsetOf(g_fcb), ds, offsetOf(g_fcb), ds};
  if (!execute(argv[1]))
    return 9;
  return childStatus();
}
