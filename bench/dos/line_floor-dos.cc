// The floor of a /n run under MS-DOS: LINEFLR.EXE FROM TO reads the list
// FROM and writes TO as blurbit /n would for a list of plain entry lines,
// with the program's toolchain, start-up code, string instructions and
// block sizes, but doing only what each line needs: find its LF, check for
// the CR before it, look for a stray CR in it, find the blank after its
// name, and copy it with CR LF into the output block.  No line rule beyond
// that, no counters, no checks a real run needs.  bench/dos/run times
// blurbit /n against it.
//
// Exit status 0, or 1 when a call failed.
#include <string.h>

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

// The program's own block sizes (src/platform/text_stream.cc).
const unsigned short kBlock = 12 * 1024;
char g_in[kBlock];
char g_out[kBlock];
const int kMostName = 13;  // an 8.3 name and its blank

// Reads into g_in after the `kept` bytes already there; the bytes now
// there, or -1.
long readMore(unsigned short handle, unsigned short kept) {
  Registers read = {0x3F00, handle, static_cast<unsigned short>(kBlock - kept), at(g_in + kept)};
  if (!dos(read))
    return -1;
  return kept + read.ax;
}

bool writeOut(unsigned short handle, unsigned short count) {
  Registers write = {0x4000, handle, count, at(g_out)};
  return dos(write) && write.ax == count;
}

int run(const char* from, const char* to) {
  Registers in = {0x3D00, 0, 0, at(from)};
  Registers out = {0x3C00, 0, 0, at(to)};
  if (!dos(in) || !dos(out))
    return 1;
  unsigned short used = 0;  // of g_out
  unsigned short kept = 0;  // a line's start carried over to the next block
  unsigned long blanks = 0;
  for (;;) {
    long got = readMore(in.ax, kept);
    if (got < 0)
      return 1;
    if (got == kept)
      break;
    const char* p = g_in;
    const char* end = g_in + got;
    for (;;) {
      const char* lf = static_cast<const char*>(memchr(p, '\n', end - p));
      if (!lf)
        break;
      const char* body = lf > p && lf[-1] == '\r' ? lf - 1 : lf;
      long length = body - p;
      if (memchr(p, '\r', length))
        return 1;  // the floor's lists have none
      if (memchr(p, ' ', length < kMostName ? length : kMostName))
        ++blanks;
      if (used + length + 2 > kBlock) {
        if (!writeOut(out.ax, used))
          return 1;
        used = 0;
      }
      memcpy(g_out + used, p, length);
      used += length;
      g_out[used++] = '\r';
      g_out[used++] = '\n';
      p = lf + 1;
    }
    kept = static_cast<unsigned short>(end - p);
    memmove(g_in, p, kept);
  }
  if (used && !writeOut(out.ax, used))
    return 1;
  Registers closeIn = {0x3E00, in.ax, 0, 0};
  Registers closeOut = {0x3E00, out.ax, 0, 0};
  // Every entry line has its blank: a list the floor can't stand for fails.
  return dos(closeIn) && dos(closeOut) && blanks > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  return argc == 3 ? run(argv[1], argv[2]) : 1;
}
