// The sysop's unpackers on MS-DOS, run through the host's own calls
// (src/platform/unpackers-dos.cc) under DOSBox by tools/dos_e2e.py.  The
// program is the driver and the unpacker both:
//
//   unpack_test.exe COMPRESS.CFG ARCHIVE...
//       reads COMPRESS.CFG as a /z run does and gives each archive to its
//       unpacker; says for each "NAME: " and the member's first line, or
//       the reason, then the current directory and whether the far room
//       is as large as before; status 2 where an unpacker kept the memory
//       that the room lent it
//   unpack_test.exe COMPRESS.CFG #N
//       the same for the N archives A000.ARJ, A001.ARJ... (bench/dos/run:
//       more names than a command tail holds)
//   unpack_test.exe MODE ARCHIVE MEMBER
//       as an unpacker, in the folder it is started in:
//       write<N>  writes MEMBER ("made by unpack_test"), ends with status N
//       sub<N>    the same in the subfolder OUT
//       quiet<N>  writes nothing, ends with status N
//       break     issues int 23h, as DOS does on Ctrl-C, then writes MEMBER
//       stay      writes MEMBER and stays resident, keeping its memory
//       print     writes to its standard output and error first
//       where     writes MEMBER holding the folder it was started in
//       room      writes MEMBER holding the memory it was given: its own
//                 block and the largest that DOS has free besides, which
//                 it fills first
#include <string.h>

#include "convert/compress_config.h"
#include "convert/unpacking.h"
#include "platform/dos_calls-dos.h"
#include "platform/far_memory.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace {

unsigned short at(const void* p) {
  return static_cast<unsigned short>(reinterpret_cast<unsigned long>(p));
}

void say(const char* text) {
  writeText(standardOutput(), text);
}

void sayNumber(unsigned long n) {
  char digits[12];
  int i = 11;
  digits[i] = '\0';
  do {
    digits[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  say(digits + i);
}

int numberAfter(const char* mode, const char* word) {
  size_t length = strlen(word);
  int n = 0;
  for (const char* p = mode + length; *p >= '0' && *p <= '9'; ++p)
    n = n * 10 + (*p - '0');
  return n;
}

bool startsWith(const char* text, const char* start) {
  return memcmp(text, start, strlen(start)) == 0;
}

void writeMember(const char* path, const char* text) {
  Dos create = {0x3C00, 0, 0, at(path)};
  if (!call(create))
    return;
  Dos write = {0x4000, create.ax, static_cast<unsigned short>(strlen(text)), at(text)};
  call(write);
  Dos close = {0x3E00, create.ax, 0, 0};
  call(close);
}

void end(int status) {
  Dos r = {static_cast<unsigned short>(0x4C00 | status), 0, 0, 0};
  call(r);
}

// The program as an unpacker.
int unpack(const char* mode, const char* member) {
  char path[kPathSize] = "";
  if (startsWith(mode, "sub")) {
    Dos mkdir = {0x3900, 0, 0, at("OUT")};
    call(mkdir);
    strcpy(path, "OUT\\");
  }
  strcat(path, member);
  if (startsWith(mode, "quiet"))
    return numberAfter(mode, "quiet");
  if (strcmp(mode, "break") == 0) {
    // As a program that keeps DOS's handling: the vector it was started
    // with (PSP:0Eh), then the break.
    Dos psp = {0x6200, 0, 0, 0};
    call(psp);
    asm volatile(
        "pushw %%ds\n\t"
        "movw %w0, %%ds\n\t"
        "movw 0x0E, %%dx\n\t"
        "movw 0x10, %%ds\n\t"
        "movw $0x2523, %%ax\n\t"
        "int $0x21\n\t"
        "popw %%ds\n\t"
        "int $0x23"
        :
        : "r"(psp.bx)
        : "ax", "dx", "memory", "cc");
  }
  if (strcmp(mode, "room") == 0) {
    // The largest free block, and the program's own block (its memory
    // arena header, the paragraph before its PSP, holds its size at 3).
    Dos r = {0x4800, 0xFFFF, 0, 0};
    call(r);
    // It fills that block, as a large unpacker would use it: whatever the
    // run lent it must be its to overwrite.
    Dos block = {0x4800, r.bx, 0, 0};
    if (call(block)) {
      for (unsigned short segment = block.ax; segment - block.ax < r.bx; segment += 0x800) {
        unsigned short paragraphs = r.bx - (segment - block.ax);
        unsigned short bytes = paragraphs >= 0x800 ? 0x8000 : static_cast<unsigned short>(paragraphs << 4);
        unsigned short offset = 0;
        asm volatile("pushw %%es\n\tmovw %w2, %%es\n\tmovb $0xEE, %%al\n\tcld\n\trep stosb\n\tpopw %%es"
                     : "+D"(offset), "+c"(bytes)
                     : "r"(segment)
                     : "ax", "memory", "cc");
      }
      asm volatile("pushw %%es\n\tmovw %w0, %%es\n\tmovb $0x49, %%ah\n\tint $0x21\n\tpopw %%es"
                   :
                   : "r"(block.ax)
                   : "ax", "memory", "cc");
    }
    Dos psp = {0x6200, 0, 0, 0};
    call(psp);
    unsigned short own;
    asm volatile("pushw %%es\n\tmovw %w1, %%es\n\tmovw %%es:3, %0\n\tpopw %%es"
                 : "=r"(own)
                 : "r"(static_cast<unsigned short>(psp.bx - 1)));
    char text[16];
    unsigned long bytes = (static_cast<unsigned long>(r.bx) + own) << 4;
    int i = 15;
    text[i] = '\0';
    do {
      text[--i] = static_cast<char>('0' + bytes % 10);
      bytes /= 10;
    } while (bytes);
    writeMember(path, text + i);
    return 0;
  }
  if (strcmp(mode, "print") == 0) {
    static const char kSpeech[] = "the unpacker speaks\r\n";
    for (unsigned short handle = 1; handle <= 2; ++handle) {
      Dos write = {0x4000, handle, sizeof kSpeech - 1, at(kSpeech)};
      call(write);
    }
  }
  if (strcmp(mode, "where") == 0) {
    char where[kPathSize];
    currentDirectory(where);
    writeMember(path, where);
    return 0;
  }
  writeMember(path, "made by unpack_test\r\n");
  if (strcmp(mode, "stay") == 0) {
    // Resident, with 64 KiB kept, right above the room's shrunk block.
    Dos r = {0x3100, 0, 0, 0x1000};
    call(r);
  }
  return startsWith(mode, "write") ? numberAfter(mode, "write")
                                   : startsWith(mode, "sub") ? numberAfter(mode, "sub") : 0;
}

const char* outcomeName(UnpackOutcome outcome) {
  switch (outcome) {
    case kUnpackedMember: return "member";
    case kUnpackNoMember: return "no member";
    case kUnpackGaveStatus: return "status ";
    case kUnpackRanTooLong: return "ran too long";
    case kUnpackNotRun: return "not run";
    case kUnpackNoFolder: return "no folder";
    case kUnpackCommandTooLong: return "command too long";
    case kUnpackRoomLost: return "room lost";
  }
  return "?";
}

bool g_roomLost = false;

void describe(const ArchiverTable& table, const char* archive) {
  say("\n");
  say(archive);
  say(": ");
  int handle = openShared(archive);
  long long size = 0;
  int index = handle >= 0 && fileSize(archive, &size) == 0 ? archiverFor(table, handle, size) : -1;
  if (handle >= 0)
    closeHandle(handle);
  if (index < 0) {
    say("no archiver");
    return;
  }
  static Archiver archiver;
  loadArchiver(table, index, &archiver);
  static char text[kMemberBytesMost + 1];
  UnpackResult result = unpackDescription(archiver, archive, text, kMemberBytesMost);
  say(outcomeName(result.outcome));
  g_roomLost = g_roomLost || result.outcome == kUnpackRoomLost;
  if (result.outcome == kUnpackGaveStatus)
    sayNumber(static_cast<unsigned long>(result.status));
  if (result.outcome != kUnpackedMember)
    return;
  int length = 0;
  while (length < result.length && text[length] != '\r' && text[length] != '\n')
    ++length;
  text[length] = '\0';
  say(" (");
  say(result.member);
  say(") ");
  say(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !strchr(argv[1], '.'))
    end(unpack(argv[1], argv[3]));
  if (argc < 3) {
    say("usage: unpack_test COMPRESS.CFG ARCHIVE...\n");
    endRun(5);
  }
  static ArchiverTable table;
  ConfigRead read = readCompressConfig(argv[1], &table);
  if (read.answer != kConfigRead) {
    sayConfigProblem(read, argv[1]);
    endRun(2);
  }
  checkUnpackers(table, argv[1]);
  uint32_t free = farFree();
  if (argv[2][0] == '#') {
    int count = numberAfter(argv[2], "#");
    for (int n = 0; n < count; ++n) {
      char name[] = "A000.ARJ";
      name[1] = static_cast<char>('0' + n / 100 % 10);
      name[2] = static_cast<char>('0' + n / 10 % 10);
      name[3] = static_cast<char>('0' + n % 10);
      describe(table, name);
    }
  }
  for (int i = argv[2][0] == '#' ? argc : 2; i < argc; ++i)
    describe(table, argv[i]);
  char directory[kPathSize];
  currentDirectory(directory);
  say("\ncurrent directory ");
  say(directory);
  say(farFree() == free ? "\nfar room whole\n" : "\nfar room smaller\n");
  // As a run whose unpacker kept the program's memory: status 2.
  endRun(g_roomLost ? 2 : 0);
  return 0;
}
