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
// The PSP holds 127 characters of the command line at most, and a length
// byte.  A tail that ends in its CR where its length byte says is whole.
// 4DOS gives a longer line whole in the environment, as CMDLINE (the
// program's name first), fills the 127 characters of the tail with its
// start, no CR after them, and puts the line's length modulo 256 in the
// length byte: a line of 300 characters says 44.  Such a tail, or one that
// fills all 127 characters, is taken from CMDLINE where CMDLINE's
// arguments begin with what the tail holds; otherwise the run ends with
// the help text: a switch cut off (the last "/xE", say) is never dropped
// in silence.  A CMDLINE that does not match is another program's (a shell
// that started Maximus, which started this one), and a whole tail is taken
// whatever CMDLINE holds.  The line stays in the environment: each
// argument is copied out when the parser takes it, so that a line of
// 1,023 characters costs the data segment no more than its longest word.
#include <stddef.h>
#include <string.h>

#include "platform/platform.h"

extern "C" {

// The PSP's bytes from 80h: the length byte and the 127 characters of the
// command tail, among them the CR that ends a shorter tail.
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

// The characters of the tail; a shorter tail ends in a CR.
const int kTailRoom = 127;
// The environment ends within 32 KiB.
const unsigned short kEnvironmentMost = 0x8000;
// The longest argument taken from CMDLINE, longer than any that a switch
// takes (79 characters of /f's path); a longer one asks for the help text.
const int kArgumentMost = 127;

// A whole tail, split in place at blanks: the program's name, one word for
// every two characters at most, and the terminating null.
char* g_argv[1 + (kTailRoom + 1) / 2 + 1];
int g_argc;

// A line taken from CMDLINE: its arguments from `start` in the environment,
// `words` of them, and the one copied last.
struct LineInEnvironment {
  bool taken;
  unsigned short start;
  int words;
  int copied;            // the index of the word at `at`
  unsigned short at;
  char word[kArgumentMost + 1];
};
LineInEnvironment g_line;

bool isBlank(unsigned char c) {
  return c == ' ' || c == '\t';
}

// The byte at `offset` of the environment.
unsigned char environmentByte(unsigned short offset) {
  unsigned char c;
  unsigned long at = offset;
  asm("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(c)
               : "r"(blurbitEnvironment), "r"(at));
  return c;
}

// Not inlined: each use would carry its own copy of the loops.
__attribute__((noinline)) unsigned short skipBlanks(unsigned short at) {
  while (isBlank(environmentByte(at)))
    ++at;
  return at;
}

__attribute__((noinline)) unsigned short skipWord(unsigned short at) {
  for (unsigned char c; (c = environmentByte(at)) != 0 && !isBlank(c);)
    ++at;
  return at;
}

// The start of the word after the one at `at`.
unsigned short nextWord(unsigned short at) {
  return skipBlanks(skipWord(at));
}

// The offset of CMDLINE's value in the environment, 0 for none.  Every
// string before it, and its own, end within the environment's room.
unsigned short commandLineVariable() {
  static const char kName[] = "CMDLINE=";
  const int kNameLength = sizeof kName - 1;
  if (blurbitEnvironment == 0)
    return 0;
  unsigned short at = 0;
  while (at < kEnvironmentMost - kNameLength && environmentByte(at) != 0) {
    int matched = 0;
    while (matched < kNameLength && environmentByte(at + matched) == kName[matched])
      ++matched;
    unsigned short end = at;
    while (end < kEnvironmentMost && environmentByte(end) != 0)
      ++end;
    if (end == kEnvironmentMost)
      return 0;
    if (matched == kNameLength)
      return static_cast<unsigned short>(at + kNameLength);
    at = static_cast<unsigned short>(end + 1);
  }
  return 0;
}

// Where CMDLINE's arguments start: after the program's name, or inside it
// for a switch written against it ("BLURBIT/s"), where the rest begins with
// the `held` characters of the tail.  0 when no CMDLINE begins so, and for
// a tail that holds nothing to match (a length byte with no line behind
// it): any CMDLINE would begin with that.
unsigned short argumentsInCommandLine(const unsigned char* tail, int held) {
  unsigned short value = held > 0 ? commandLineVariable() : 0;
  if (value == 0)
    return 0;
  for (unsigned short start = static_cast<unsigned short>(value + 1);; ++start) {
    int same = 0;
    unsigned char c;
    while (same < held && (c = environmentByte(start + same)) != 0 && c == tail[same])
      ++same;
    if (same == held)
      return start;
    c = environmentByte(start);
    if (c == 0 || isBlank(c))
      return 0;
  }
}

// Argument `index` of the line in CMDLINE, copied into g_line.word.  The
// parser takes them in order, so each copy starts where the last one did.
const char* copyArgument(int index) {
  LineInEnvironment& line = g_line;
  if (index < line.copied) {
    line.copied = 0;
    line.at = skipBlanks(line.start);
  }
  for (; line.copied < index; ++line.copied)
    line.at = nextWord(line.at);
  unsigned short length = static_cast<unsigned short>(skipWord(line.at) - line.at);
  if (length > kArgumentMost)
    return g_askForHelp;
  for (unsigned short i = 0; i < length; ++i)
    line.word[i] = static_cast<char>(environmentByte(line.at + i));
  line.word[length] = '\0';
  return line.word;
}

// COMMAND.COM has taken the redirections out of the tail already; the rest
// is split at blanks, in place.
void splitTail(char* p) {
  for (;;) {
    while (isBlank(*p))
      *p++ = '\0';
    if (!*p)
      break;
    g_argv[g_argc++] = p;
    while (*p && !isBlank(*p))
      ++p;
  }
}

// The arguments: the tail when it is whole, else the line in CMDLINE.
// False when neither can be had whole.
bool takeLine() {
  unsigned char* tail = blurbitCommandTail + 1;
  int length = blurbitCommandTail[0];
  if (length < kTailRoom && tail[length] == '\r') {
    tail[length] = '\0';
    splitTail(reinterpret_cast<char*>(tail));
    return true;
  }
  int held = 0;
  while (held < kTailRoom && tail[held] != '\r')
    ++held;
  unsigned short start = argumentsInCommandLine(tail, held);
  if (start == 0)
    return false;
  LineInEnvironment& line = g_line;
  line.taken = true;
  line.start = start;
  for (unsigned short at = skipBlanks(start); environmentByte(at) != 0; at = nextWord(at))
    ++line.words;
  line.at = skipBlanks(start);
  return true;
}

// A line that can't be had whole asks for the help text, which ends the
// run with status 1.
void splitArguments() {
  g_argv[g_argc++] = g_programName;
  if (!takeLine())
    g_argv[g_argc++] = g_askForHelp;
  g_argv[g_argc] = nullptr;
}

}  // namespace

CommandArguments commandArguments(int argc, const char* const* argv) {
  if (g_line.taken)
    return {g_line.words, nullptr, copyArgument};
  return {argc - 1, argv + 1, nullptr};
}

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
        # segments it may have changed.  The handler ends the run, or
        # returns for a break that is to wait; then every register is as
        # DOS left it, and the iret lets DOS go on with its call.
blurbitBreakEntry:
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        cld
        sti
        movw    %cs:blurbitDataSegment, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movzwl  %sp, %esp
        calll   blurbitStopOnBreak
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        iret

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
