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
#include <stddef.h>

extern "C" {

// The PSP's bytes from 80h: the length of the command tail, the tail itself
// (127 characters at most) and the CR that ends it.
unsigned char blurbitCommandTail[128];

int blurbitMain();
void blurbitStopOnBreak();

}  // extern "C"

// The program's own main (src/main/main.cc); built freestanding, it is a
// function like any other.
int main(int argc, char** argv);

namespace {

char g_programName[] = "BLURBIT";
int g_argc;
// The program's name, one word for every two characters of the tail at
// most, and the terminating null.
char* g_argv[1 + 64 + 1];
// The words of the tail, each with its terminator.
char g_words[128];

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// COMMAND.COM has taken the redirections out of the tail already; the rest
// is split at blanks.  The tail ends at its length or at its CR.
void splitArguments() {
  int length = blurbitCommandTail[0];
  if (length > 127)
    length = 127;
  const char* tail = reinterpret_cast<const char*>(blurbitCommandTail + 1);
  int argc = 0;
  g_argv[argc++] = g_programName;
  int at = 0;
  int to = 0;
  while (at < length && tail[at] != '\r') {
    if (isBlank(tail[at])) {
      ++at;
      continue;
    }
    g_argv[argc++] = g_words + to;
    while (at < length && tail[at] != '\r' && !isBlank(tail[at]))
      g_words[to++] = tail[at++];
    g_words[to++] = '\0';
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
