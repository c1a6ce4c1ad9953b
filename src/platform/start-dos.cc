// The start of blurbit.exe on MS-DOS, and the little that C++ needs from a
// run-time library.
//
// DOS enters at CS:0 with DS and ES on the program segment prefix (PSP) and
// SS:SP as the header asks (src/platform/blurbit-dos.ld).  The start-up code
// points DS and ES at the data segment, which lies right after the code,
// zeroes the zeroed data, copies the command tail out of the PSP, takes over
// Ctrl-C (int 23h) and critical errors (int 24h), splits the arguments and
// calls main.  The code runs in 16-bit mode with 32-bit registers: their
// upper halves start at zero and every offset stays below 64 KiB.
//
// The PSP holds 127 characters of the command line at most.  A longer line
// fills them all and loses its end there, with no room left for the CR;
// 4DOS and other shells then give the whole line in the environment, as
// CMDLINE (the program's name first).  A full tail is read from there, and
// without a CMDLINE that holds it the run ends with the help text: a switch
// cut off (the last "/xE", say) is never dropped in silence.
#include <stddef.h>
#include <string.h>

extern "C" {

// The PSP's bytes from 80h: the length of the command tail, the tail itself
// (127 characters at most) and the CR that ends it.
unsigned char blurbitCommandTail[128];
// The segment of the program's environment (PSP:2Ch), 0 for none.
unsigned short blurbitEnvironment;

int blurbitMain();
void blurbitStopOnBreak();

}  // extern "C"

// The program's own main (src/main/main.cc); built freestanding, it is a
// function like any other.
int main(int argc, char** argv);

namespace {

char g_programName[] = "BLURBIT";
char g_askForHelp[] = "/?";

// The characters of a tail that fills the PSP: no CR fits after them.
const int kFullTail = 127;
// The longest line taken from CMDLINE, as long as a line of 4DOS; a longer
// one is refused, never cut.
const int kLineMost = 255;
// The environment ends within 32 KiB.
const unsigned short kEnvironmentMost = 0x8000;

// The arguments' text, split in place at blanks.
char g_line[kLineMost + 1];
int g_argc;
// The program's name, one word for every two characters of the line at
// most, and the terminating null.
char* g_argv[1 + (kLineMost + 1) / 2 + 1];

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// The byte at `offset` of the environment.
unsigned char environmentByte(unsigned short offset) {
  unsigned char c;
  unsigned long at = offset;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(c)
               : "r"(blurbitEnvironment), "r"(at));
  return c;
}

// CMDLINE's value into g_line.  False when there is none, or it is longer
// than the line's room.
bool commandLineVariable() {
  static const char kName[] = "CMDLINE=";
  const int kNameLength = sizeof kName - 1;
  if (blurbitEnvironment == 0)
    return false;
  unsigned short at = 0;
  while (at < kEnvironmentMost && environmentByte(at) != 0) {
    int matched = 0;
    while (matched < kNameLength && environmentByte(at + matched) == kName[matched])
      ++matched;
    if (matched == kNameLength) {
      unsigned short from = at + kNameLength;
      int length = 0;
      for (unsigned char c; (c = environmentByte(from + length)) != 0; ++length) {
        if (length == kLineMost || from + length >= kEnvironmentMost)
          return false;
        g_line[length] = static_cast<char>(c);
      }
      g_line[length] = '\0';
      return true;
    }
    while (at < kEnvironmentMost && environmentByte(at) != 0)
      ++at;
    ++at;
  }
  return false;
}

// The arguments' text into g_line: the tail, or for a full tail the whole
// line from CMDLINE, less the program's name.  False for a full tail that
// no CMDLINE holds: one that a shell left behind for another program
// names other words.
bool takeLine() {
  const char* tail = reinterpret_cast<const char*>(blurbitCommandTail + 1);
  int length = blurbitCommandTail[0] < kFullTail ? blurbitCommandTail[0] : kFullTail;
  bool full = blurbitCommandTail[0] >= kFullTail;
  // The tail ends at its length or at its CR.
  int end = 0;
  while (end < length && tail[end] != '\r')
    ++end;
  if (!full) {
    memcpy(g_line, tail, static_cast<size_t>(end));
    g_line[end] = '\0';
    return true;
  }
  if (!commandLineVariable())
    return false;
  // The arguments start where the tail does, after the program's name.
  int total = static_cast<int>(strlen(g_line));
  for (int start = 1; start + end <= total; ++start) {
    if (memcmp(g_line + start, tail, static_cast<size_t>(end)) == 0) {
      memmove(g_line, g_line + start, static_cast<size_t>(total - start + 1));
      return true;
    }
  }
  return false;
}

// COMMAND.COM has taken the redirections out of the line already; the rest
// is split at blanks.  A line that can't be had whole asks for the help
// text, which ends the run with status 1.
void splitArguments() {
  int argc = 0;
  g_argv[argc++] = g_programName;
  if (!takeLine()) {
    g_argv[argc++] = g_askForHelp;
  } else {
    char* p = g_line;
    for (;;) {
      while (isBlank(*p))
        *p++ = '\0';
      if (!*p)
        break;
      g_argv[argc++] = p;
      while (*p && !isBlank(*p))
        ++p;
    }
  }
  g_argv[argc] = nullptr;
  g_argc = argc;
}

}  // namespace

int blurbitMain() {
  splitArguments();
  return main(g_argc, g_argv);
}

asm(R"(
        .code16
        .section .text.start, "ax", @progbits
        .globl  _start
_start:
        movw    %cs, %ax
        addw    $__code_paragraphs, %ax
        cli
        movw    %ax, %ss
        movl    $__stack_top, %esp
        sti
        movw    %ax, %es                # DS stays on the PSP for the copy
        cld
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    $0x80, %si
        movw    $blurbitCommandTail, %di
        movw    $128, %cx
        rep movsb                       # from the PSP (DS) to the data (ES)
        movw    0x2c, %bx               # the environment's segment
        movw    %bx, %es:blurbitEnvironment
        movw    %es, %ax
        movw    %ax, %ds
        movw    %ax, %cs:blurbitDataSegment

        # The handlers' addresses are in the code segment: DS:DX.
        pushw   %ds
        pushw   %cs
        popw    %ds
        movw    $0x2523, %ax
        movw    $blurbitBreakEntry, %dx
        int     $0x21
        movw    $0x2524, %ax
        movw    $blurbitCriticalEntry, %dx
        int     $0x21
        popw    %ds

        # File searches put what they find in a buffer of ours, not the PSP.
        movb    $0x1A, %ah
        movw    $blurbitSearchRecord, %dx
        int     $0x21

        xorl    %ebp, %ebp
        movl    $__init_array_start, %esi
1:      cmpl    $__init_array_end, %esi
        jae     2f
        calll   *(%esi)
        addl    $4, %esi
        jmp     1b
2:      calll   blurbitMain
        movb    $0x4C, %ah
        int     $0x21

        # Ctrl-C or Ctrl-Break, seen by DOS during one of our calls: DOS
        # issues int 23h on our stack, with our registers but for the
        # segments it may have changed.
blurbitBreakEntry:
        cld
        sti
        movw    %cs:blurbitDataSegment, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movzwl  %sp, %esp
        calll   blurbitStopOnBreak

        # A critical error (no disk in the drive, a drive not ready): the
        # call fails, and the program reports it, instead of DOS asking
        # "Abort, Retry, Fail?" in the middle of an unattended run.
blurbitCriticalEntry:
        movb    $3, %al
        iret

blurbitDataSegment:
        .word   0
        .text
)");

// What C++ asks of a run-time library, for a program that allocates
// nothing and never ends but through DOS.
extern "C" {

void* __dso_handle = nullptr;

int __cxa_atexit(void (*)(void*), void*, void*) {
  return 0;  // nothing is undone at the exit
}

void __cxa_pure_virtual() {
  // Never called: no object of an abstract class is made.
  for (;;) {
  }
}

}  // extern "C"

void operator delete(void*) noexcept {}
void operator delete(void*, size_t) noexcept {}
