// The far room of the MS-DOS build, in the memory that DOS gives: the same
// checks as the unit tests run on the plain array of Linux and Windows.
// tools/dos_e2e.py runs it under DOSBox and reads what it says.
//
//   far_memory_test.exe   "far room: N bytes, all checks hold", status 0;
//                         or what went wrong, status 1
#include "far_memory_checks.h"
#include "platform/host.h"

namespace {

void say(const char* text) {
  systemHost()->writeStandardOutput(text, static_cast<long>(strlen(text)));
}

}  // namespace

int main(int, char**) {
  uint32_t free = farFree();
  const char* why = far_checks::checkFarMemory();
  if (why) {
    say("far room: ");
    say(why);
    say("\r\n");
    return 1;
  }
  char digits[12];
  int n = 11;
  digits[n] = '\0';
  do {
    digits[--n] = static_cast<char>('0' + free % 10);
    free /= 10;
  } while (free);
  say("far room: ");
  say(digits + n);
  say(" bytes, all checks hold\r\n");
  farEnd();
  return 0;
}
