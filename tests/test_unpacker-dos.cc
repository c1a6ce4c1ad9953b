// The tests' unpacker for MS-DOS (test_unpacker.exe): the command line and
// the modes of test_unpacker.cc, through int 21h, since DOS has no C
// library.  It is a test program, not part of blurbit.exe.
//
//   TESTUNP.EXE <how> <archive> <member>
//
// Names match regardless of case, as DOS unpackers match them; link, fifo
// and uid end with status 2.  Two modes are DOS's alone: memory, which
// writes how much memory DOS has left for a program started now (the
// largest free block, int 21h 48h with BX=FFFFh, in paragraphs), and break,
// for a Ctrl-C while blurbit.exe waits on its unpacker.
#include <stdint.h>
#include <string.h>

#include "test_unpacker_archives.h"

namespace {

// int 21h with AX to DX; false where DOS set the carry flag.
struct Registers {
  uint16_t ax, bx, cx, dx;
};

bool dos(Registers* r) {
  bool failed;
  asm volatile("int $0x21"
               : "=@ccc"(failed), "+a"(r->ax), "+b"(r->bx), "+c"(r->cx), "+d"(r->dx)
               :
               : "memory");
  return !failed;
}

uint16_t offsetOf(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<unsigned long>(p));
}

const int kInput = 0, kOutput = 1, kError = 2;

int openForReading(const char* path) {
  Registers r = {0x3D00, 0, 0, offsetOf(path)};
  return dos(&r) ? r.ax : -1;
}

int create(const char* path) {
  Registers r = {0x3C00, 0, 0, offsetOf(path)};
  return dos(&r) ? r.ax : -1;
}

void close(int handle) {
  Registers r = {0x3E00, static_cast<uint16_t>(handle), 0, 0};
  dos(&r);
}

// The bytes read or written, or -1.
long transfer(uint16_t function, int handle, const void* buffer, unsigned count) {
  Registers r = {function, static_cast<uint16_t>(handle), static_cast<uint16_t>(count),
                 offsetOf(buffer)};
  return dos(&r) ? r.ax : -1;
}

long readHandle(int handle, void* buffer, unsigned count) {
  return transfer(0x3F00, handle, buffer, count);
}

bool writeHandle(int handle, const void* buffer, unsigned count) {
  return transfer(0x4000, handle, buffer, count) == static_cast<long>(count);
}

bool writeText(int handle, const char* text) {
  return writeHandle(handle, text, static_cast<unsigned>(strlen(text)));
}

bool seek(int handle, unsigned long offset) {
  Registers r = {0x4200, static_cast<uint16_t>(handle), static_cast<uint16_t>(offset >> 16),
                 static_cast<uint16_t>(offset & 0xFFFF)};
  return dos(&r);
}

void makeFolder(const char* path) {
  Registers r = {0x3900, 0, 0, offsetOf(path)};
  dos(&r);
}

// The archive's bytes for the shared parser.
long readAt(void* context, unsigned long offset, unsigned char* buffer, unsigned count) {
  int handle = static_cast<int>(reinterpret_cast<unsigned long>(context));
  return seek(handle, offset) ? readHandle(handle, buffer, count) : -1;
}

// The text of `value` in decimal, then CR LF, into `text` (room for 13).
void decimal(unsigned long value, char* text) {
  char digits[11];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0)
    *text++ = digits[--count];
  strcpy(text, "\r\n");
}

// A file `path` that holds `text`.
bool writeFile(const char* path, const char* text) {
  int handle = create(path);
  if (handle < 0)
    return false;
  bool written = writeText(handle, text);
  close(handle);
  return written;
}

// The largest block of memory that DOS has free: asked for 1 MiB, which it
// never has, it says how many paragraphs it has in BX.
unsigned long largestFreeBlock() {
  Registers r = {0x4800, 0xFFFF, 0, 0};
  return dos(&r) ? 0x10000 : r.bx;
}

uint16_t programSegment() {
  Registers r = {0x6200, 0, 0, 0};
  dos(&r);
  return r.bx;
}

// Ctrl-C back to the handler that was in place when DOS started this
// program (the PSP keeps it at 0Eh), instead of the start-up code's: an
// unpacker that leaves Ctrl-C to DOS gets its parent's handler.
void parentsBreakHandler() {
  uint16_t psp = programSegment();
  asm volatile(
      "pushw %%ds\n\t"
      "movw %0, %%ds\n\t"
      "movw 0x0E, %%dx\n\t"
      "movw 0x10, %%ax\n\t"
      "movw %%ax, %%ds\n\t"
      "movw $0x2523, %%ax\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "r"(psp)
      : "eax", "edx", "memory");
}

// "D:\FOLDER [how] [archive] [member]", for where.
void describeCall(int argc, char** argv, char* text) {
  Registers r = {0x1900, 0, 0, 0};
  dos(&r);
  text[0] = static_cast<char>('A' + (r.ax & 0xFF));
  strcpy(text + 1, ":\\");
  uint16_t ax = 0x4700;
  asm volatile("int $0x21" : "+a"(ax) : "d"(0), "S"(text + 3) : "memory", "cc");
  for (int i = 1; i < argc; ++i) {
    strcat(text, " [");
    strcat(text, argv[i]);
    strcat(text, "]");
  }
  strcat(text, "\r\n");
}

// A megabyte in lines of 1,023 characters.
void printMegabyte() {
  static char line[1024];
  memset(line, 'x', sizeof line - 1);
  line[sizeof line - 1] = '\n';
  for (int i = 0; i < 1024; ++i)
    writeHandle(kOutput, line, sizeof line);
}

// The member `name` of the archive at `path` copied to the file `to`.
bool extract(const char* path, const char* name, const char* to) {
  int in = openForReading(path);
  if (in < 0)
    return false;
  ArchiveFile archive = {readAt, reinterpret_cast<void*>(static_cast<unsigned long>(in))};
  StoredMember member = {0, 0};
  bool copied = findStoredMember(archive, name, false, &member) && seek(in, member.offset);
  int out = copied ? create(to) : -1;
  copied = out >= 0;
  static unsigned char block[512];
  for (unsigned long left = member.size; copied && left > 0;) {
    unsigned count = left < sizeof block ? static_cast<unsigned>(left) : sizeof block;
    copied = readHandle(in, block, count) == static_cast<long>(count) &&
             writeHandle(out, block, count);
    left -= count;
  }
  if (out >= 0)
    close(out);
  close(in);
  return copied;
}

// A password from standard input: a line that holds one.  The NUL device
// gives none: nothing on DOS, under DOSBox a block of zeros.
bool readPassword(char* answer) {
  long got = readHandle(kInput, answer, 64);
  return got > 0 && answer[0] != '\0' && answer[0] != '\r' && answer[0] != '\n';
}

bool startsWith(const char* text, const char* start) {
  return memcmp(text, start, strlen(start)) == 0;
}

int numberAfter(const char* text) {
  int n = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    n = n * 10 + (*text - '0');
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  parentsBreakHandler();
  if (argc < 4)
    return 2;
  const char* how = argv[1];
  const char* archive = argv[2];
  const char* member = argv[3];
  static char text[300];
  if (strcmp(how, "print") == 0)
    printMegabyte();
  if (strcmp(how, "password") == 0) {
    writeText(kError, "Password: ");
    if (!readPassword(text))
      return 3;
  }
  if (startsWith(how, "quiet"))
    return numberAfter(how + 5);
  if (strcmp(how, "uid") == 0 || strcmp(how, "link") == 0 || strcmp(how, "fifo") == 0)
    return 2;
  if (strcmp(how, "where") == 0) {
    describeCall(argc, argv, text);
    return writeFile(member, text) ? 0 : 1;
  }
  if (strcmp(how, "memory") == 0) {
    decimal(largestFreeBlock(), text);
    return writeFile(member, text) ? 0 : 1;
  }
  if (strcmp(how, "hang") == 0) {
    decimal(programSegment(), text);
    if (!writeFile(member, text))
      return 1;
    for (;;) {
      // A call to DOS in the loop, so that DOS sees a Ctrl-C.
      Registers r = {0x0B00, 0, 0, 0};
      dos(&r);
    }
  }
  if (strcmp(how, "break") == 0)
    asm volatile("int $0x23" : : : "memory", "eax", "ebx", "ecx", "edx", "esi", "edi");
  const char* to = member;
  if (strcmp(how, "sub") == 0 || strcmp(how, "deep") == 0) {
    makeFolder("OUT");
    strcpy(text, "OUT\\");
    if (strcmp(how, "deep") == 0) {
      makeFolder("OUT\\MORE");
      strcat(text, "MORE\\");
    }
    to = strcat(text, member);
  }
  if (!extract(archive, member, to))
    return 1;
  if (startsWith(how, "status"))
    return numberAfter(how + 6);
  return 0;
}
