// An unpacker for the tests of /z, named in their COMPRESS.CFG files as
// the sysop's would be, built for each host with one command line, so that
// one file with DOS, UNIX and NT lines drives all three:
//
//   blurbit_test_unpacker <how> <archive> <member>     (Linux, Windows)
//   TESTUNP.EXE <how> <archive> <member>               (MS-DOS: test_unpacker.exe)
//
// It extracts the stored member of that name from a ZIP (zip -0), an ARJ
// (arj -m0) or an LHA (-lh0-, header level 0, 1 or 2) archive into the
// current folder (test_unpacker_archives.h).  Names match exactly as
// spelt, as Debian's unzip and arj match them; on MS-DOS regardless of
// case, as DOS unpackers match them.  <how> says what else it does:
//   x          extract, status 0 (1 where the member is not there)
//   status<N>  extract, then end with status N
//   quiet<N>   extract nothing and end with status N
//   print      write a megabyte to its output first
//   password   ask for a password on its input first; fail (status 3)
//              without one
//   hang       write its process id (MS-DOS: its PSP segment), as the
//              member, then wait for ever
//   sub        extract into the subfolder "out"
//   deep       extract two folders down, where the member is not looked for
//   where      write its current folder and arguments, as the member
//   link       leave a symbolic link of the member's name to <archive>
//   fifo       leave a named pipe of the member's name
//   uid        write its user id, as the member, instead
//   memory     MS-DOS: write the largest block of memory that DOS has
//              free (int 21h 48h), in paragraphs, as the member, instead
//   break      MS-DOS: Ctrl-C, as DOS issues it (int 23h) when one is
//              pressed during a call; where the handler lets it go on,
//              extract as x
// Modes that a host has not (link, fifo and uid on Windows and MS-DOS,
// memory and break but on MS-DOS) end with status 2.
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

#include "test_unpacker_archives.h"

namespace {

// The archive's bytes for the shared parser.
long readAt(void* context, unsigned long offset, unsigned char* buffer, unsigned count) {
  FILE* in = static_cast<FILE*>(context);
  if (fseek(in, static_cast<long>(offset), SEEK_SET) != 0)
    return -1;
  return static_cast<long>(fread(buffer, 1, count, in));
}

// The stored member `name` of the archive at `path`, into `data`.
bool storedMember(const char* path, const std::string& name, std::string* data) {
  FILE* in = fopen(path, "rb");
  if (!in)
    return false;
  ArchiveFile archive = {readAt, in};
  StoredMember member;
  bool got = findStoredMember(archive, name.c_str(), true, &member);
  if (got) {
    data->resize(member.size);
    got = member.size == 0 ||
          (readAt(in, member.offset, reinterpret_cast<unsigned char*>(&(*data)[0]),
                  static_cast<unsigned>(member.size)) == static_cast<long>(member.size));
  }
  fclose(in);
  return got;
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
    if (!fgets(answer, sizeof answer, stdin))
      return 3;
  }
  if (how.compare(0, 5, "quiet") == 0)
    return atoi(how.c_str() + 5);
  if (how == "memory" || how == "break")
    return 2;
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
  std::string data;
  if (!storedMember(archive, member, &data))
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
