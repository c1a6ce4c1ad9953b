// Faults in the middle of a replacement, on MS-DOS.  DOSBox has no way to
// press Ctrl-C for a test, to make a commit fail or to run a second node,
// so this program does what DOS would: it issues int 23h itself, or hooks
// int 21h to answer a call as a failing disk or a second node would.  It
// starts replacing PATH, writes a line, and then:
//
//   break_test.exe write PATH    breaks: status 3
//   break_test.exe close PATH    finishes, and DOS sees Ctrl-C at the close
//                                of the new file, which can't be deleted
//                                while it is open (as under SHARE): status 3
//   break_test.exe commit PATH   finishes, and the commit (68h) fails:
//                                status 1 where an old file was replaced
//   break_test.exe race PATH     finishes, and another node gives PATH a
//                                file of its own just before the new file
//                                takes the name: status 2
//   break_test.exe in-use PATH   finishes, and the old file is open in
//                                another program, so that SHARE refuses
//                                to rename it: status 2
//   break_test.exe report PATH   says a report (standard output, kept in
//                                its block when redirected), then breaks:
//                                status 3, the report written out
//   break_test.exe report-busy PATH
//                                says the report and writes it out, and
//                                DOS sees Ctrl-C during that write:
//                                status 3, the report written out once
//   break_test.exe same PATH     finishes where the old file holds what
//                                the new one does, with every commit
//                                failing: status 0, since the old file
//                                stays as it is and nothing is committed
//   break_test.exe meanwhile PATH
//                                another program writes other bytes over
//                                the old file, which held what the new
//                                one does, before the run finishes:
//                                status 0, the new file in its place
//
// Otherwise the status is what finishReplacement answered.  Each run must
// leave the old file, or the other node's, and no temporary file
// (tools/dos_e2e.py runs it and looks); 5 and above are the test's own
// failures.
#include <string.h>

#include "platform/host.h"
#include "platform/platform.h"

extern "C" void blurbitTestHook();

// The hook, in the code segment with what it needs, since it runs with
// whatever DS the caller of int 21h has.  It hands every call on to DOS
// but the ones it was set to answer, and puts DOS's own handler back when
// the program ends.
asm(R"(
        .code16
        .text
blurbitTestHook:
        cmpb    $0x4C, %ah
        jne     1f
        pushw   %ds                     # the end: DOS's handler back
        pushw   %ax
        xorw    %ax, %ax
        movw    %ax, %ds
        movw    %cs:hookNext, %ax
        movw    %ax, 0x84
        movw    %cs:hookNext+2, %ax
        movw    %ax, 0x86
        popw    %ax
        popw    %ds
        jmp     9f
1:      cmpb    $0x40, %ah
        jne     8f
        cmpw    $1, %bx
        jne     9f
        cmpb    $0, %cs:hookBreakAtOutput
        je      9f
        # Ctrl-C seen while standard output is written, at the end of the
        # write, as DOS checks for it after output to a device: the write
        # is done, and the handler must not do it again.
        movb    $0, %cs:hookBreakAtOutput
        pushfw
        lcallw  *%cs:hookNext
        int     $0x23
        lret    $2                      # DOS's answer and flags
8:      cmpb    $0x68, %ah
        jne     2f
        cmpb    $0, %cs:hookFailCommit
        je      9f
        movw    $5, %ax                 # access denied
        stc
        lret    $2
2:      cmpb    $0x3E, %ah
        jne     5f
        cmpb    $0, %cs:hookBreakAtClose
        je      6f
        # Ctrl-C seen before the file is closed; until it is, a delete of
        # it fails, as SHARE refuses one of an open file.
        movb    $0, %cs:hookBreakAtClose
        movb    $1, %cs:hookOpen
        int     $0x23                   # as DOS does when it sees Ctrl-C
6:      movb    $0, %cs:hookOpen
        jmp     9f
5:      cmpb    $0x41, %ah
        jne     3f
        cmpb    $0, %cs:hookOpen
        je      9f
        movw    $5, %ax                 # access denied
        stc
        lret    $2
3:      cmpb    $0x56, %ah
        jne     9f
        cmpb    $0, %cs:hookRenames
        je      9f
        decb    %cs:hookRenames
        jnz     9f
        cmpb    $0, %cs:hookRenameFails
        je      7f
        movw    $5, %ax                 # access denied, as SHARE answers
        stc
        lret    $2
7:      # The other node: the name that this rename is to give (ES:DI)
        # becomes a file of its own, empty.
        pushw   %ax
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %ds
        pushw   %es
        popw    %ds
        movw    %di, %dx
        xorw    %cx, %cx
        movb    $0x5B, %ah
        pushfw
        lcallw  *%cs:hookNext
        jc      4f
        movw    %ax, %bx
        movb    $0x3E, %ah
        pushfw
        lcallw  *%cs:hookNext
4:      popw    %ds
        popw    %dx
        popw    %cx
        popw    %bx
        popw    %ax
9:      ljmpw   *%cs:hookNext

hookNext:         .word 0, 0
hookFailCommit:   .byte 0
hookBreakAtClose: .byte 0
hookOpen:         .byte 0           # the new file, still open, can't go
hookRenames:      .byte 0           # the rename, counted from 1, to step in at
hookRenameFails:  .byte 0           # that rename fails, instead of racing
hookBreakAtOutput: .byte 0          # Ctrl-C at the next write of standard output
        .p2align 1
)");

namespace {

void installHook(unsigned char failCommit, unsigned char breakAtClose, unsigned char renames,
                 unsigned char renameFails, unsigned char breakAtOutput = 0) {
  asm volatile(
      "movb %0, %%cs:hookFailCommit\n\t"
      "movb %1, %%cs:hookBreakAtClose\n\t"
      "movb %2, %%cs:hookRenames\n\t"
      "movb %3, %%cs:hookRenameFails"
      :
      : "q"(failCommit), "q"(breakAtClose), "q"(renames), "q"(renameFails)
      : "memory");
  asm volatile("movb %0, %%cs:hookBreakAtOutput" : : "q"(breakAtOutput) : "memory");
  asm volatile(
      "pushw %%es\n\t"
      "movw $0x3521, %%ax\n\t"
      "int $0x21\n\t"
      "movw %%bx, %%cs:hookNext\n\t"
      "movw %%es, %%cs:hookNext+2\n\t"
      "popw %%es\n\t"
      "pushw %%ds\n\t"
      "pushw %%cs\n\t"
      "popw %%ds\n\t"
      "movw $blurbitTestHook, %%dx\n\t"
      "movw $0x2521, %%ax\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      :
      : "eax", "ebx", "edx", "memory");
}

// Writes `count` bytes over the start of the file at `path`, as another
// program does while the run goes on.  False when DOS refused.
bool writeOver(const char* path, const char* bytes, unsigned short count) {
  unsigned short ax = 0x3D01;  // open for writing
  bool failed;
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax) : "d"(path) : "memory");
  if (failed)
    return false;
  unsigned short handle = ax;
  unsigned short cx = count;
  ax = 0x4000;
  asm volatile("int $0x21"
               : "=@ccc"(failed), "+a"(ax), "+c"(cx)
               : "b"(handle), "d"(bytes)
               : "memory");
  bool wrote = !failed && ax == count;
  ax = 0x3E00;
  asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "memory", "cc");
  return wrote;
}

}  // namespace

// Two lines of a run's report.
const char kReport[] =
    "\nProcessing E:\\REPORT\\files.bbs\nFinding/writing descriptions...";

int main(int argc, char** argv) {
  if (argc != 3)
    return 9;
  const char* mode = argv[1];
  const char* path = argv[2];
  Host* host = systemHost();
  bool hadOld = host->pathExists(path);
  int handle = host->openReplacement(path);
  if (handle < 0)
    return 8;
  static const char kLine[] = "NEW.ZIP new\r\n";
  if (host->writeHandle(handle, kLine, sizeof kLine - 1) != sizeof kLine - 1)
    return 7;
  if (strcmp(mode, "write") == 0) {
    asm volatile("int $0x23");
    return 5;  // the handler came back: it must not
  }
  if (strcmp(mode, "report") == 0 || strcmp(mode, "report-busy") == 0) {
    // What a run has said by then, less than the block of 512 bytes.
    writeText(standardOutput(), kReport);
    if (strcmp(mode, "report-busy") == 0) {
      installHook(0, 0, 0, 0, 1);
      flushText(standardOutput());
    } else {
      asm volatile("int $0x23");
    }
    return 5;  // the handler came back, or the run went on after the write
  }
  if (strcmp(mode, "close") == 0)
    installHook(0, 1, 0, 0);
  else if (strcmp(mode, "commit") == 0)
    installHook(1, 0, 0, 0);
  else if (strcmp(mode, "race") == 0)
    installHook(0, 0, hadOld ? 2 : 1, 0);  // the old file's rename comes first
  else if (strcmp(mode, "in-use") == 0)
    installHook(0, 0, 1, 1);
  else if (strcmp(mode, "same") == 0)
    installHook(1, 0, 0, 0);
  else if (strcmp(mode, "meanwhile") != 0)
    return 6;
  static const char kOther[] = "OLD.ZIP old\r\n";
  static_assert(sizeof kOther == sizeof kLine, "the old file keeps its size");
  if (strcmp(mode, "meanwhile") == 0 && !writeOver(path, kOther, sizeof kOther - 1))
    return 7;
  int answer = host->finishReplacement(handle, true);
  if (strcmp(mode, "close") == 0)
    return 5;  // the Ctrl-C's handler ends the run
  return answer;
}
