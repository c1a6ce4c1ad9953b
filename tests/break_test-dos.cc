// Ctrl-C while a new DESCRIPT.ION is being written, on MS-DOS.  DOSBox has
// no way to press the keys for a test, so this program does what DOS does
// when it sees them during a call: it issues int 23h.  The run must end with
// status 3, the temporary file gone and the old file, if any, as it was
// (tools/dos_e2e.py runs it and looks).
//
//   break_test.exe PATH   starts replacing PATH, writes a line, then breaks
#include "platform/host.h"

int main(int argc, char** argv) {
  if (argc != 2)
    return 1;
  Host* host = systemHost();
  int handle = host->openReplacement(argv[1]);
  if (handle < 0)
    return 2;
  static const char kLine[] = "NEW.ZIP new\r\n";
  if (host->writeHandle(handle, kLine, sizeof kLine - 1) != sizeof kLine - 1)
    return 4;
  asm volatile("int $0x23");
  return 5;  // the handler came back: it must not
}
