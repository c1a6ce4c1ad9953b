// Holds a file open as another Windows program would, for the fault
// catalogue's Windows rows: for reading, shared for reading alone, so that
// nobody may delete, rename or replace it meanwhile.  Writes "held" to
// standard output once it holds the file, and lets it go when its standard
// input ends.
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 2)
    return 1;
  HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return 2;
  DWORD count = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &count, nullptr);
  char c;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &count, nullptr) && count > 0) {
  }
  CloseHandle(file);
  return 0;
}
