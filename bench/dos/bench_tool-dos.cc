// The MS-DOS benchmark's own tools, built with the program's toolchain and
// start-up code (bench/dos/run runs them under DOSBox):
//
//   BENCHT.EXE copy FROM TO   copies FROM to a new TO through int 21h in
//                             32 KiB blocks: the copy limit of a run that
//                             reads a list and writes as much
//   BENCHT.EXE timer          sets the timer to count down by one (mode 2)
//   BENCHT.EXE ticks FILE     writes the time to FILE: the BIOS tick count
//                             and the timer's count within the tick
//                             (emulated time under DOSBox)
//
// Exit status 0, or 1 when a call failed.
namespace {

struct Registers {
  unsigned short ax, bx, cx, dx;
};

bool dos(Registers& r) {
  bool failed;
  asm volatile("int $0x21"
               : "=@ccc"(failed), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
               :
               : "memory");
  return !failed;
}

unsigned short at(const void* p) {
  return static_cast<unsigned short>(reinterpret_cast<unsigned long>(p));
}

bool same(const char* a, const char* b) {
  for (; *a == *b; ++a, ++b)
    if (!*a)
      return true;
  return false;
}

const unsigned short kBlock = 32 * 1024;
char g_block[kBlock];

int copy(const char* from, const char* to) {
  Registers in = {0x3D00, 0, 0, at(from)};  // open, read-only
  if (!dos(in))
    return 1;
  Registers out = {0x3C00, 0, 0, at(to)};  // create, normal attributes
  if (!dos(out))
    return 1;
  for (;;) {
    Registers read = {0x3F00, in.ax, kBlock, at(g_block)};
    if (!dos(read))
      return 1;
    if (read.ax == 0)
      break;
    Registers write = {0x4000, out.ax, read.ax, at(g_block)};
    if (!dos(write) || write.ax != read.ax)
      return 1;
  }
  Registers closeIn = {0x3E00, in.ax, 0, 0};
  Registers closeOut = {0x3E00, out.ax, 0, 0};
  return dos(closeIn) && dos(closeOut) ? 0 : 1;
}

// Appends `count` in decimal at text[*end].
void appendNumber(char* text, int* end, unsigned long count) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + count % 10);
    count /= 10;
  } while (count);
  while (n > 0)
    text[(*end)++] = digits[--n];
}

// The BIOS tick count (0040:006C) and the timer's count down within the
// tick, read together with interrupts off: "TICKS COUNT", where a tick is
// 65,536 counts of 1,193,182 a second.  A tick whose interrupt is still
// pending (the timer has just wrapped round) is counted.
int ticks(const char* file) {
  unsigned short low, high, count, pending;
  asm volatile(
      "cli\n\t"
      "movb $0, %%al\n\t"
      "outb %%al, $0x43\n\t"
      "inb $0x40, %%al\n\t"
      "movb %%al, %%cl\n\t"
      "inb $0x40, %%al\n\t"
      "movb %%al, %%ch\n\t"
      "movb $0x0A, %%al\n\t"
      "outb %%al, $0x20\n\t"
      "inb $0x20, %%al\n\t"
      "movzbw %%al, %%si\n\t"
      "pushw %%es\n\t"
      "movw $0x40, %%ax\n\t"
      "movw %%ax, %%es\n\t"
      "movw %%es:0x6C, %%bx\n\t"
      "movw %%es:0x6E, %%dx\n\t"
      "popw %%es\n\t"
      "sti"
      : "=c"(count), "=b"(low), "=d"(high), "=S"(pending)
      :
      : "ax", "memory");
  unsigned long tick = (static_cast<unsigned long>(high) << 16) | low;
  if ((pending & 1) && count > 0x8000)
    ++tick;
  char text[32];
  int end = 0;
  appendNumber(text, &end, tick);
  text[end++] = ' ';
  appendNumber(text, &end, count);
  text[end++] = '\r';
  text[end++] = '\n';
  Registers out = {0x3C00, 0, 0, at(file)};
  if (!dos(out))
    return 1;
  Registers write = {0x4000, out.ax, static_cast<unsigned short>(end), at(text)};
  Registers close = {0x3E00, out.ax, 0, 0};
  return dos(write) && dos(close) ? 0 : 1;
}

}  // namespace

// Puts the timer in mode 2, which counts down by one through each tick
// (the BIOS leaves mode 3, which counts by two, twice a tick), at the same
// rate of 18.2 ticks a second.
int timerMode() {
  asm volatile(
      "cli\n\t"
      "movb $0x34, %%al\n\t"
      "outb %%al, $0x43\n\t"
      "xorb %%al, %%al\n\t"
      "outb %%al, $0x40\n\t"
      "outb %%al, $0x40\n\t"
      "sti"
      :
      :
      : "ax", "memory");
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && same(argv[1], "timer"))
    return timerMode();
  if (argc == 4 && same(argv[1], "copy"))
    return copy(argv[2], argv[3]);
  if (argc == 3 && same(argv[1], "ticks"))
    return ticks(argv[2]);
  return 1;
}
