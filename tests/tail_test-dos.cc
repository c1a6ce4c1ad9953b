// Starts a program with a command tail of our choosing, as a shell would:
// DOSBox's own shell cuts every line to 126 characters and a CR, where
// 4DOS fills all 127 characters of the PSP and leaves out the CR.  The
// program inherits the environment (a CMDLINE set by the batch file) and
// the standard handles; the exit status is the program's
// (tools/dos_e2e.py runs it).
//
//   tail_test.exe PROGRAM TAILFILE   TAILFILE's bytes (127 at most) are the
//                                    tail; a CR follows where it fits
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

// The exit status of the program that ended last (4Dh).
int childStatus() {
  uint16_t ax = 0x4D00;
  asm volatile("int $0x21" : "+a"(ax) : : "memory");
  return ax & 0xFF;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3)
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
  uint16_t ds;
  asm("movw %%ds, %0" : "=r"(ds));
  g_block = {0, offsetOf(g_tail), ds, offsetOf(g_fcb), ds, offsetOf(g_fcb), ds};
  if (!execute(argv[1]))
    return 9;
  return childStatus();
}
