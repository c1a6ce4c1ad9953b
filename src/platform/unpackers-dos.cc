#include "platform/unpackers-dos.h"

#include <string.h>

#include "platform/dos_calls-dos.h"
#include "platform/far_lending-dos.h"
#include "platform/far_memory.h"

extern "C" {
extern unsigned char blurbitSearchRecord[43];  // the search's record (host-dos.cc)
extern unsigned short blurbitEnvironment;  // the environment's segment (start-dos.cc)
void blurbitStopOnBreak();
void blurbitNoteBreak();
}

// Ctrl-C while the child runs: DOS issues int 23h with the child's stack
// and segments, where the run's own handler can't work.  This one only
// notes the break, in the code segment, and lets DOS go on.
asm(R"(
        .code16
        .text
blurbitNoteBreak:
        movb    $1, %cs:blurbitBreakNoted
        iret
blurbitBreakNoted:
        .byte   0
blurbitExecStack:
        .long   0
        .word   0
)");

namespace {

unsigned short at(const void* p) {
  return static_cast<unsigned short>(reinterpret_cast<unsigned long>(p));
}

const unsigned short kDirectory = 0x10;
const unsigned short kVolume = 0x08;
const int kTailMost = 126;

char upperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool endsWith(const char* text, const char* end) {
  size_t length = strlen(text), endLength = strlen(end);
  if (length < endLength)
    return false;
  for (size_t i = 0; i < endLength; ++i)
    if (upperCase(text[length - endLength + i]) != end[i])
      return false;
  return true;
}

// "X:\...": the only paths taken, never one from the current directory.
bool isFullPath(const char* path) {
  return path[0] && path[1] == ':' && path[2] == '\\';
}

long attributesOf(const char* path) {
  Dos r = {0x4300, 0, 0, at(path)};
  return call(r) ? static_cast<long>(r.cx) : -1;
}

bool isFile(const char* path) {
  long attributes = attributesOf(path);
  return attributes >= 0 && !(attributes & (kDirectory | kVolume));
}

// ---- The environment --------------------------------------------------------

unsigned char environmentByte(unsigned short offset) {
  unsigned char c;
  unsigned long where = offset;
  asm("movw %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(c) : "r"(blurbitEnvironment), "r"(where));
  return c;
}

// The value of variable `name` ("PATH=") into `value` (room for `size`).
// False where there is none, or it does not fit.
bool environmentValue(const char* name, char* value, int size) {
  if (blurbitEnvironment == 0)
    return false;
  int nameLength = static_cast<int>(strlen(name));
  for (unsigned short start = 0; start < 0x8000 && environmentByte(start);) {
    int matched = 0;
    while (matched < nameLength && environmentByte(start + matched) == name[matched])
      ++matched;
    unsigned short end = start;
    while (end < 0x8000 && environmentByte(end))
      ++end;
    if (matched == nameLength) {
      int length = end - start - nameLength;
      if (length >= size)
        return false;
      for (int i = 0; i < length; ++i)
        value[i] = static_cast<char>(environmentByte(start + nameLength + i));
      value[length] = '\0';
      return true;
    }
    start = static_cast<unsigned short>(end + 1);
  }
  return false;
}

// ---- Finding the program ----------------------------------------------------

// What was found, by the word that the Extract command gives, in the far
// room: a later run starts what was found before any area.
struct FoundProgram {
  char word[kPathSize];
  char path[kPathSize];
};
const int kProgramsMost = 32;
FarBlock g_found;
int g_foundCount = 0;

// `folder` and `name` into `path`, with .COM then .EXE where the name has
// no extension of its own.  True when such a program file is there.
bool programIn(const char* folder, const char* name, char* path) {
  size_t folderLength = strlen(folder), nameLength = strlen(name);
  bool bare = !strchr(name, '.');
  if (folderLength + 1 + nameLength + (bare ? 4 : 0) >= static_cast<size_t>(kPathSize))
    return false;
  memcpy(path, folder, folderLength);
  if (folderLength == 0 || path[folderLength - 1] != '\\')
    path[folderLength++] = '\\';
  strcpy(path + folderLength, name);
  if (!bare)
    return isFile(path);
  static const char* const kExtensions[] = {".COM", ".EXE"};
  for (const char* extension : kExtensions) {
    strcpy(path + folderLength + nameLength, extension);
    if (isFile(path))
      return true;
  }
  return false;
}

// The program on PATH, in folders named by a full path alone: DOS itself
// would look in the current directory first, which may be an upload area.
bool searchPath(const char* name, char* path) {
  static char folders[256];
  if (!environmentValue("PATH=", folders, sizeof folders))
    return false;
  for (char* folder = folders; *folder;) {
    char* end = strchr(folder, ';');
    if (end)
      *end = '\0';
    if (isFullPath(folder) && programIn(folder, name, path))
      return true;
    if (!end)
      break;
    folder = end + 1;
  }
  return false;
}

bool foundPath(const char* word, char* path) {
  static FoundProgram found;
  for (int i = 0; i < g_foundCount; ++i) {
    farGet(g_found, sizeof found * static_cast<uint32_t>(i), &found, sizeof found);
    if (strcmp(found.word, word) == 0) {
      strcpy(path, found.path);
      return true;
    }
  }
  return false;
}

// ---- The temporary folder ---------------------------------------------------

char g_folder[kPathSize];   // "" while there is none
char g_archive[128];        // the archive's full path, for %a
char g_before[3 + 64];      // the current drive and directory before a child
char g_folderDriveBefore[3 + 64];  // the temporary folder's drive's, where it is another
volatile bool g_childRunning = false;

// Empties `folder` (`depth` folders below the temporary one), following no
// link (DOS has none).  Each entry is looked for afresh after the last one
// went, so that a search inside a subfolder does not disturb this one's.
bool emptyFolder(const char* folder, int depth) {
  char path[kPathSize];
  for (int passedOver = 0;;) {
    size_t length = strlen(folder);
    if (length + 14 >= sizeof path)
      return false;
    memcpy(path, folder, length);
    strcpy(path + length, "\\*.*");
    Dos r = {0x4E00, 0, 0x16, at(path)};
    bool more = call(r);
    for (int seen = 0; more; ++seen) {
      const char* name = reinterpret_cast<const char*>(blurbitSearchRecord + 0x1E);
      if (name[0] != '.' && seen >= passedOver)
        break;
      Dos next = {0x4F00, 0, 0, 0};
      more = call(next);
    }
    if (!more)
      return passedOver == 0;
    const char* name = reinterpret_cast<const char*>(blurbitSearchRecord + 0x1E);
    bool directory = blurbitSearchRecord[0x15] & kDirectory;
    path[length] = '\\';
    strcpy(path + length + 1, name);
    Dos plain = {0x4301, 0, 0, at(path)};
    call(plain);
    bool removed;
    if (directory) {
      removed = depth < 4 && emptyFolder(path, depth + 1);
      Dos rmdir = {0x3A00, 0, 0, at(path)};
      removed = removed && call(rmdir);
    } else {
      Dos remove = {0x4100, 0, 0, at(path)};
      removed = call(remove);
    }
    if (!removed)
      ++passedOver;
  }
}

// The folders' parent: %TEMP%, else %TMP%, where either is a full path;
// else the root of the current drive.  Never the area's folder: the
// unpackers' files go into a folder of the run's own below it.
void temporaryRoot(char* root) {
  if ((environmentValue("TEMP=", root, 40) && isFullPath(root)) ||
      (environmentValue("TMP=", root, 40) && isFullPath(root))) {
    size_t length = strlen(root);
    if (root[length - 1] == '\\')
      root[length - 1] = '\0';
    return;
  }
  Dos drive = {0x1900, 0, 0, 0};
  call(drive);
  root[0] = static_cast<char>('A' + (drive.ax & 0xFF));
  root[1] = ':';
  root[2] = '\0';
}

// The BIOS's tick count: where the names tried begin, so that the
// leftovers of killed runs are not tried one by one.
unsigned short ticks() {
  unsigned short count;
  asm volatile("pushw %%es\n\tpushw $0x40\n\tpopw %%es\n\tmovw %%es:0x6C, %0\n\tpopw %%es"
               : "=r"(count));
  return count;
}

// ---- The run ----------------------------------------------------------------

bool changeDirectory(const char* path) {
  Dos drive = {0x0E00, 0, 0, static_cast<unsigned short>(upperCase(path[0]) - 'A')};
  call(drive);
  Dos r = {0x3B00, 0, 0, at(path)};
  return call(r);
}

// The current directory of drive `letter` ("X:\\..."), into `path`.
bool directoryOfDrive(char letter, char* path) {
  path[0] = letter;
  path[1] = ':';
  path[2] = '\\';
  unsigned short ax = 0x4700, dl = static_cast<unsigned short>(letter - 'A' + 1);
  unsigned short si = at(path + 3);
  bool failed;
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax), "+d"(dl), "+S"(si) : : "memory");
  return !failed;
}

// Keeps the current drive and directory, and the temporary folder's
// drive's (each drive has its own, and a folder that is one can't be
// removed), to go back to after the child.
bool keepCurrentDirectory() {
  Dos drive = {0x1900, 0, 0, 0};
  call(drive);
  char letter = static_cast<char>('A' + (drive.ax & 0xFF));
  g_folderDriveBefore[0] = '\0';
  return directoryOfDrive(letter, g_before) &&
         (upperCase(g_folder[0]) == letter ||
          directoryOfDrive(upperCase(g_folder[0]), g_folderDriveBefore));
}

void backToCurrentDirectory() {
  if (g_folderDriveBefore[0]) {
    Dos r = {0x3B00, 0, 0, at(g_folderDriveBefore)};
    call(r);
  }
  if (g_before[0])
    changeDirectory(g_before);
}

// The command tail: the words after the program, %a the archive's full
// path, joined by blanks; its length byte first and a CR after it.  False
// where it does not fit DOS's 126 characters.
bool commandTail(const UnpackerCommand& command, unsigned char* tail) {
  int length = 0;
  for (int i = 1; i < command.count; ++i) {
    const char* word = strcmp(command.words[i], "%a") == 0 ? g_archive : command.words[i];
    int wordLength = static_cast<int>(strlen(word));
    if (length + 1 + wordLength > kTailMost)
      return false;
    tail[1 + length++] = ' ';
    memcpy(tail + 1 + length, word, static_cast<size_t>(wordLength));
    length += wordLength;
  }
  tail[0] = static_cast<unsigned char>(length);
  tail[1 + length] = '\r';
  return true;
}

// Handles 0 to 2 on NUL for the child (`on`), or back as they were.
void nullHandles(bool on) {
  static unsigned short saved[3];
  static bool held[3];
  if (on) {
    Dos open = {0x3D02, 0, 0, at("NUL")};
    bool opened = call(open);
    for (unsigned short h = 0; h < 3; ++h) {
      Dos dup = {0x4500, h, 0, 0};
      held[h] = opened && call(dup);
      saved[h] = dup.ax;
      Dos force = {0x4600, open.ax, h, 0};
      if (held[h])
        call(force);
    }
    if (opened) {
      Dos close = {0x3E00, open.ax, 0, 0};
      call(close);
    }
    return;
  }
  for (unsigned short h = 0; h < 3; ++h) {
    if (!held[h])
      continue;
    Dos force = {0x4600, saved[h], h, 0};
    call(force);
    Dos close = {0x3E00, saved[h], 0, 0};
    call(close);
    held[h] = false;
  }
}

// Int 23h's vector: `handler` (an offset in the code segment) installed,
// the one before kept in `*before`.
void swapBreakHandler(unsigned long handler, unsigned long* before) {
  unsigned short offset, segment;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopw %%es"
               : "=b"(offset), "=r"(segment)
               : "a"(0x3523)
               : "memory", "cc");
  *before = static_cast<unsigned long>(segment) << 16 | offset;
  asm volatile("pushw %%ds\n\tmovw %w1, %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(0x2523), "r"(static_cast<unsigned short>(handler >> 16)),
                 "d"(static_cast<unsigned short>(handler))
               : "memory", "cc");
}

unsigned short codeSegment() {
  unsigned short segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

bool breakNoted() {
  unsigned char noted;
  asm volatile("movb %%cs:blurbitBreakNoted, %0" : "=q"(noted));
  return noted != 0;
}

void forgetBreak() {
  asm volatile("movb $0, %%cs:blurbitBreakNoted" : : : "memory");
}

// The parameter block of 4B00h: the environment (0: this program's), the
// command tail, and two FCBs for programs that look at them.
struct ExecBlock {
  unsigned short environment;
  unsigned short tailOffset, tailSegment;
  unsigned short fcb1Offset, fcb1Segment;
  unsigned short fcb2Offset, fcb2Segment;
} __attribute__((packed));

// 4B00h: starts the program at `path` and waits for it.  DOS keeps no
// register of the parent's but CS:IP, so the stack is put back from the
// code segment, and every other register from it.  False when the child
// could not be started.
bool execute(const char* path, const ExecBlock* block) {
  unsigned short ax = 0x4B00;
  bool failed;
  asm volatile(
      "pushal\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "pushw %%fs\n\t"
      "pushw %%gs\n\t"
      "movl %%esp, %%cs:blurbitExecStack\n\t"
      "movw %%ss, %%cs:blurbitExecStack+4\n\t"
      "int $0x21\n\t"
      "cli\n\t"
      "movw %%cs:blurbitExecStack+4, %%ss\n\t"
      "movl %%cs:blurbitExecStack, %%esp\n\t"
      "sti\n\t"
      "popw %%gs\n\t"
      "popw %%fs\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "setc %%cs:blurbitExecStack\n\t"
      "popal\n\t"
      "cld\n\t"
      "movb %%cs:blurbitExecStack, %b0"
      : "=q"(failed)
      : "a"(ax), "d"(at(path)), "b"(at(block))
      : "memory", "cc");
  return !(failed & 1);
}

// The member in the folder, or one folder down: a file, not a folder or a
// device, whose first `size` bytes go into `buffer`.  -1 where there is
// none.  DOS finds it by any case.
int readMember(const char* member, char* buffer, int size) {
  char path[kPathSize];
  size_t length = strlen(g_folder);
  size_t memberLength = strlen(member);
  memcpy(path, g_folder, length);
  path[length] = '\\';
  strcpy(path + length + 1, member);
  if (!isFile(path)) {
    // One folder down: the first subfolder that holds it.
    strcpy(path + length + 1, "*.*");
    Dos r = {0x4E00, 0, kDirectory, at(path)};
    bool found = false;
    for (bool more = call(r); more && !found;) {
      const char* name = reinterpret_cast<const char*>(blurbitSearchRecord + 0x1E);
      size_t nameLength = strlen(name);
      if ((blurbitSearchRecord[0x15] & kDirectory) && name[0] != '.' &&
          length + nameLength + memberLength + 3 < sizeof path) {
        memcpy(path + length + 1, name, nameLength);
        path[length + 1 + nameLength] = '\\';
        strcpy(path + length + 2 + nameLength, member);
        found = isFile(path);
      }
      Dos next = {0x4F00, 0, 0, 0};
      more = !found && call(next);
    }
    if (!found)
      return -1;
  }
  Dos open = {0x3D40, 0, 0, at(path)};
  if (!call(open))
    return -1;
  Dos information = {0x4400, open.ax, 0, 0};
  int got = -1;
  if (call(information) && !(information.dx & 0x80)) {
    Dos read = {0x3F00, open.ax, static_cast<unsigned short>(size), at(buffer)};
    got = call(read) ? read.ax : -1;
  }
  Dos close = {0x3E00, open.ax, 0, 0};
  call(close);
  return got;
}

bool g_roomLost = false;

void sayRoomLost() {
  writeText(standardOutput(),
            "\nAn unpacker left too little memory to take the program's back:"
            " no further unpacker runs.");
}

}  // namespace

int findDosUnpacker(const char* program) {
  if (endsWith(program, ".BAT") || endsWith(program, ".CMD"))
    return kUnpackerRefused;
  static FoundProgram found;
  if (strlen(program) >= sizeof found.word)
    return kUnpackerMissing;
  if (strchr(program, '\\') || strchr(program, ':')) {
    // A path: a full one only, never one from the current directory.
    if (!isFullPath(program))
      return kUnpackerRefused;
    if (!(endsWith(program, ".COM") || endsWith(program, ".EXE")))
      return isFile(program) ? kUnpackerRefused : kUnpackerMissing;
    if (!isFile(program))
      return kUnpackerMissing;
    strcpy(found.path, program);
  } else {
    const char* dot = strchr(program, '.');
    if (dot && !(endsWith(program, ".COM") || endsWith(program, ".EXE")))
      return kUnpackerRefused;
    if (!searchPath(program, found.path))
      return kUnpackerMissing;
  }
  char known[kPathSize];
  if (foundPath(program, known))
    return kUnpackerFound;
  if (g_found.size == 0 && !farTakeForRun(sizeof found * kProgramsMost, &g_found))
    return kUnpackerMissing;
  if (g_foundCount == kProgramsMost)
    return kUnpackerRefused;
  strcpy(found.word, program);
  farPut(g_found, sizeof found * static_cast<uint32_t>(g_foundCount++), &found, sizeof found);
  return kUnpackerFound;
}

int openDosUnpackFolder(const char* archive) {
  closeDosUnpackFolder();
  // %a is the archive's full path, as DOS spells it (60h).
  unsigned short ax = 0x6000, si = at(archive), di = at(g_archive);
  bool failed;
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax), "+S"(si), "+D"(di) : : "memory");
  if (failed)
    return -1;
  char root[48];
  temporaryRoot(root);
  size_t length = strlen(root);
  unsigned short first = ticks();
  for (unsigned short n = 0; n < 1000; ++n) {
    // "~BZnnnnn": made by the run, and no other run makes it while it is
    // there.
    unsigned short number = static_cast<unsigned short>(first + n);
    strcpy(root + length, "\\~BZ00000");
    for (int digit = 0; digit < 5; ++digit, number /= 10)
      root[length + 8 - digit] = static_cast<char>('0' + number % 10);
    Dos r = {0x3900, 0, 0, at(root)};
    if (call(r)) {
      strcpy(g_folder, root);
      return 0;
    }
    // An existing name is refused as access denied; anything else is a
    // parent that can't take a folder.
    if (r.ax != 5)
      return -1;
  }
  return -1;
}

UnpackerRun runDosUnpacker(const UnpackerCommand& command, const char* member, char* buffer,
                           int size) {
  UnpackerRun run = {kUnpackNotStarted, 0, 0};
  static char program[kPathSize];
  if (g_roomLost || command.count == 0 || !g_folder[0] || !foundPath(command.words[0], program))
    return run;
  static unsigned char tail[128];
  if (!commandTail(command, tail)) {
    run.answer = kUnpackTooLong;
    return run;
  }
  static const unsigned char kNoFcb[16] = {0};
  unsigned short ds;
  asm("movw %%ds, %0" : "=r"(ds));
  ExecBlock block = {0, at(tail), ds, at(kNoFcb), ds, at(kNoFcb), ds};
  if (!keepCurrentDirectory() || !changeDirectory(g_folder)) {
    backToCurrentDirectory();
    return run;
  }
  nullHandles(true);
  farLendFree();
  unsigned long before;
  forgetBreak();
  g_childRunning = true;
  swapBreakHandler(static_cast<unsigned long>(codeSegment()) << 16 | at(reinterpret_cast<const void*>(blurbitNoteBreak)),
                   &before);
  bool started = execute(program, &block);
  // DOS leaves the child's transfer area in place: searches go to ours
  // again.
  Dos transferArea = {0x1A00, 0, 0, at(blurbitSearchRecord)};
  call(transferArea);
  unsigned long noting;
  swapBreakHandler(before, &noting);
  g_childRunning = false;
  bool roomBack = farTakeBackFree();
  nullHandles(false);
  backToCurrentDirectory();
  Dos ended = {0x4D00, 0, 0, 0};
  call(ended);
  // A break either way: this handler saw it, or the child's own ended it.
  if (breakNoted() || (started && (ended.ax >> 8) == 1)) {
    stopDosUnpacker();
    blurbitStopOnBreak();
  }
  if (!roomBack) {
    g_roomLost = true;
    sayRoomLost();
  }
  if (!started)
    return run;
  run.status = ended.ax & 0xFF;
  int length = readMember(member, buffer, size);
  run.answer = length >= 0 ? kUnpackTaken : kUnpackNothing;
  run.length = length >= 0 ? length : 0;
  emptyFolder(g_folder, 0);
  if (!roomBack)
    run.answer = kUnpackMemoryKept;
  return run;
}

void closeDosUnpackFolder() {
  if (!g_folder[0])
    return;
  emptyFolder(g_folder, 0);
  Dos rmdir = {0x3A00, 0, 0, at(g_folder)};
  call(rmdir);
  g_folder[0] = '\0';
}

void stopDosUnpacker() {
  if (g_childRunning)
    return;  // the child's own: the run's handler never runs meanwhile
  backToCurrentDirectory();
  closeDosUnpackFolder();
}
