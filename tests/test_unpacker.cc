// An unpacker for the tests of /z, named in their COMPRESS.CFG files as
// the sysop's would be:
//
//   blurbit_test_unpacker <how> <archive> <member>
//
// It extracts the stored member of that name (exactly as spelt, as Debian's
// unzip and arj match) from a ZIP (zip -0) or an ARJ (arj -m0) archive
// into the current folder.  <how> says what else it does:
//   x          extract, status 0 (1 where the member is not there)
//   status<N>  extract, then end with status N
//   quiet<N>   extract nothing and end with status N
//   print      write a megabyte to its output first
//   password   ask for a password first, on the console where there is
//              one (as Windows unpackers ask), else on its input; fail
//              without one
//   hang       write its process id, as the member, then wait for ever
//   sub        extract into the subfolder "out"
//   deep       extract two folders down, where the member is not looked for
//   link       leave a symbolic link of the member's name to <archive>
//   fifo       leave a named pipe of the member's name
//   uid        write its user id, as the member, instead
//   where      write its current folder and arguments, as the member
// On Windows (blurbit_test_unpacker.exe) link, fifo and uid end with
// status 2.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <direct.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <string>

namespace {

unsigned little16(const unsigned char* p) {
  return p[0] | p[1] << 8;
}
unsigned long little32(const unsigned char* p) {
  return little16(p) | static_cast<unsigned long>(little16(p + 2)) << 16;
}

std::string readAll(const char* path) {
  std::string bytes;
  FILE* in = fopen(path, "rb");
  if (!in)
    return bytes;
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, in)) > 0)
    bytes.append(buffer, got);
  fclose(in);
  return bytes;
}

// The stored member `name` of a ZIP archive's local headers.
bool zipMember(const std::string& a, const std::string& name, std::string* data) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a.data());
  size_t at = 0;
  while (at + 30 <= a.size() && little32(p + at) == 0x04034b50) {
    unsigned method = little16(p + at + 8);
    unsigned long size = little32(p + at + 18);
    unsigned nameLength = little16(p + at + 26), extra = little16(p + at + 28);
    size_t start = at + 30 + nameLength + extra;
    if (start + size > a.size())
      return false;
    if (method == 0 && a.compare(at + 30, nameLength, name) == 0) {
      *data = a.substr(start, size);
      return true;
    }
    at = start + size;
  }
  return false;
}

// The stored member `name` of an ARJ archive: the main header, then one
// header for each file, each followed by its data.
bool arjMember(const std::string& a, const std::string& name, std::string* data) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a.data());
  size_t at = 0;
  for (bool main = true; at + 4 <= a.size() && p[at] == 0x60 && p[at + 1] == 0xEA; main = false) {
    unsigned headerSize = little16(p + at + 2);
    if (headerSize == 0)
      return false;  // the end of the archive
    const unsigned char* h = p + at + 4;
    size_t after = at + 4 + headerSize + 4;  // the header and its CRC
    if (after + 2 > a.size())
      return false;
    // Extended headers, each its size, its bytes and a CRC, up to a size 0.
    for (unsigned extended; (extended = little16(p + after)) != 0;)
      after += 2 + extended + 4;
    after += 2;
    unsigned long size = main ? 0 : little32(h + 12);
    std::string stored(reinterpret_cast<const char*>(h + h[0]));
    if (!main && h[5] == 0 && stored == name && after + size <= a.size()) {
      *data = a.substr(after, size);
      return true;
    }
    at = after + size;
  }
  return false;
}

#if defined(_WIN32)
int makeFolder(const char* path) {
  return _mkdir(path);
}
[[noreturn]] void waitForEver() {
  for (;;)
    Sleep(1000);
}
#else
int makeFolder(const char* path) {
  return mkdir(path, 0700);
}
[[noreturn]] void waitForEver() {
  for (;;)
    pause();
}
#endif

#if defined(_WIN32)
bool askPassword(char* answer, int size) {
  HANDLE console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  if (console == INVALID_HANDLE_VALUE)
    return fgets(answer, size, stdin) != nullptr;
  DWORD got = 0;
  BOOL read = ReadConsoleA(console, answer, static_cast<DWORD>(size - 1), &got, nullptr);
  CloseHandle(console);
  return read && got > 0;
}
#else
bool askPassword(char* answer, int size) {
  return fgets(answer, size, stdin) != nullptr;
}
#endif

bool writeFile(const std::string& path, const std::string& bytes) {
  FILE* out = fopen(path.c_str(), "wb");
  if (!out)
    return false;
  bool written = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4)
    return 2;
  std::string how = argv[1];
  const char* archive = argv[2];
  std::string member = argv[3];
  if (how == "print") {
    std::string line(1023, 'x');
    for (int i = 0; i < 1024; ++i)
      printf("%s\n", line.c_str());
  }
  if (how == "password") {
    fputs("Password: ", stderr);
    char answer[64];
    if (!askPassword(answer, sizeof answer))
      return 3;
  }
  if (how.compare(0, 5, "quiet") == 0)
    return atoi(how.c_str() + 5);
#if defined(_WIN32)
  if (how == "uid" || how == "link" || how == "fifo")
    return 2;
#else
  if (how == "uid")
    return writeFile(member, std::to_string(getuid()) + "\r\n") ? 0 : 1;
#endif
  if (how == "where") {
    char folder[4096];
    std::string said = getcwd(folder, sizeof folder) ? folder : "?";
    for (int i = 1; i < argc; ++i)
      said += std::string(" [") + argv[i] + "]";
    return writeFile(member, said + "\r\n") ? 0 : 1;
  }
  if (how == "hang") {
    if (!writeFile(member, std::to_string(getpid()) + "\r\n"))
      return 1;
    waitForEver();
  }
#if !defined(_WIN32)
  if (how == "link")
    return symlink(archive, member.c_str()) == 0 ? 0 : 1;
  if (how == "fifo")
    return mkfifo(member.c_str(), 0600) == 0 ? 0 : 1;
#endif
  std::string bytes = readAll(archive);
  std::string data;
  if (!zipMember(bytes, member, &data) && !arjMember(bytes, member, &data))
    return 1;
  std::string to = member;
  if (how == "sub" || how == "deep") {
    makeFolder("out");
    to = "out/" + member;
    if (how == "deep") {
      makeFolder("out/more");
      to = "out/more/" + member;
    }
  }
  if (!writeFile(to, data))
    return 1;
  if (how.compare(0, 6, "status") == 0)
    return atoi(how.c_str() + 6);
  return 0;
}
