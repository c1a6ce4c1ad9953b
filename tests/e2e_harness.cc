#include "e2e_harness.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

void removeTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0)
    return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0700);
    for (const std::string& name : listDirectory(path))
      removeTree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

void makeParents(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), 0755);
}

}  // namespace

ScratchTree::ScratchTree() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/blurbit-test-XXXXXX";
  char* made = mkdtemp(&pattern[0]);
  root_ = made ? made : "";
  // The program prints the DOS view of the real path, so resolve links now.
  if (char* real = realpath(root_.c_str(), nullptr)) {
    root_ = real;
    free(real);
  }
}

ScratchTree::~ScratchTree() {
  if (!root_.empty())
    removeTree(root_);
}

std::string ScratchTree::path(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

std::string ScratchTree::write(const std::string& relative, const std::string& bytes) {
  std::string full = path(relative);
  makeParents(full);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full;
}

std::string ScratchTree::makeDirectory(const std::string& relative) {
  std::string full = path(relative);
  makeParents(full + "/");
  return full;
}

std::string programPath() {
  const char* fromEnvironment = getenv("BLURBIT_PROGRAM");
  return fromEnvironment && *fromEnvironment ? fromEnvironment : BLURBIT_PROGRAM_PATH;
}

std::string programRunner() {
  const char* runner = getenv("BLURBIT_RUNNER");
  return runner ? runner : "";
}

bool runsUnderRunner() {
  return !programRunner().empty();
}

namespace {

// Runs `command` in `directory` with `environment` and standard input from
// /dev/null; its standard output goes to `output` if given.  Fills the
// exit status (-1 if it did not exit normally) and the signal that ended
// it.  A command that runs past `timeoutSeconds` is killed, so that a test
// fails instead of blocking the suite; `whileRunning` is called once it has
// started.
void runCommand(std::vector<std::string> command, std::vector<std::string> environment,
                const std::string& directory, std::string* output, RunResult* result,
                int timeoutSeconds = 60,
                const std::function<void(pid_t)>& whileRunning = nullptr) {
  std::vector<char*> argv;
  for (std::string& word : command)
    argv.push_back(&word[0]);
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(&entry[0]);
  envp.push_back(nullptr);

  int pipeEnds[2];
  if (pipe(pipeEnds) != 0)
    return;
  pid_t child = fork();
  if (child == 0) {
    int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
    if (output)
      dup2(pipeEnds[1], 1);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    if (chdir(directory.c_str()) != 0)
      _exit(126);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  if (whileRunning)
    whileRunning(child);
  time_t deadline = time(nullptr) + timeoutSeconds;
  char buffer[65536];
  for (;;) {
    if (time(nullptr) >= deadline) {
      kill(child, SIGKILL);
      result->timedOut = true;
      break;
    }
    struct pollfd ready = {pipeEnds[0], POLLIN, 0};
    int events = poll(&ready, 1, 200);
    if (events < 0 && errno != EINTR)
      break;
    if (events <= 0)
      continue;
    ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    if (output)
      output->append(buffer, static_cast<size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result->signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

bool startsWith(const std::string& text, const char* start) {
  return text.compare(0, strlen(start), start) == 0;
}

bool copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  return in && out.good();
}

// The folder that drive C: of `prefix` is: the target of its dosdevices
// entry, or drive_c where there is no dosdevices folder (Wine then makes
// c: as ../drive_c).  "" where the prefix has no C:.
std::string driveCOf(const std::string& prefix) {
  std::string devices = prefix + "/dosdevices";
  if (!fileExists(devices))
    return prefix + "/drive_c";
  char target[4096];
  ssize_t n = readlink((devices + "/c:").c_str(), target, sizeof target - 1);
  if (n <= 0)
    return "";
  target[n] = '\0';
  return target[0] == '/' ? std::string(target) : devices + "/" + target;
}

// A Wine prefix of a test's own, which holds only the drive table that the
// test gave it, is made whole by Wine on its first use: wineboot writes
// some 700 MB of system files into its drive C: (C:\windows) and the
// registry beside it, eight prefixes at once under the sharded suite.  A
// run that finds no kernel32.dll in that C:\windows\system32 ends with
// "could not load kernel32.dll" and exit status 53 (the low byte of
// STATUS_DLL_NOT_FOUND), the failure that such runs showed now and then
// under a loaded machine; nothing but that first-use build puts the file
// there.  So the prefix is prepared before its first run from the
// session's whole one (BLURBIT_WINEPREFIX, made by tools/wine-session.sh):
// C:\windows as hard links to its files (or a link to its folder, on
// another file system), its registry and the stamp that tells Wine the
// prefix is up to date.  The drive table stays the test's.  Where there is
// no whole prefix to take it from, or the test's has no C:, Wine makes it
// as before.
void prepareOwnPrefix(const std::string& prefix) {
  const char* whole = getenv("BLURBIT_WINEPREFIX");
  if (!whole || !*whole || !fileExists(std::string(whole) + "/system.reg") ||
      fileExists(prefix + "/system.reg"))
    return;
  std::string drive = driveCOf(prefix);
  if (drive.empty())
    return;
  std::string windows = drive + "/windows";
  std::string from = std::string(whole) + "/drive_c/windows";
  if (!fileExists(windows)) {
    makeParents(windows);
    RunResult copied;
    runCommand({"cp", "-al", from, windows}, {"PATH=/usr/bin:/bin"}, "/", nullptr, &copied);
    if (copied.status != 0) {
      removeTree(windows);
      if (symlink(from.c_str(), windows.c_str()) != 0)
        return;
    }
  }
  for (const char* file : {"system.reg", "user.reg", "userdef.reg", ".update-timestamp"})
    if (!copyFile(std::string(whole) + "/" + file, prefix + "/" + file))
      return;
}

}  // namespace

std::string winePrefixWithTemporary(const std::string& prefix, const std::string& temporary) {
  prepareOwnPrefix(prefix);
  std::string registry = readBytes(prefix + "/user.reg");
  if (registry.empty())
    return "";
  // The registry's text doubles each backslash.
  std::string value;
  for (char c : dosPathOf(temporary))
    value += c == '\\' ? std::string("\\\\") : std::string(1, c);
  std::istringstream lines(registry);
  std::string edited;
  for (std::string line; std::getline(lines, line);) {
    if (startsWith(line, "\"TEMP\"=") || startsWith(line, "\"TMP\"="))
      line = line.substr(0, line.find('=') + 1) + "\"" + value + "\"";
    edited += line + "\n";
  }
  std::ofstream out(prefix + "/user.reg", std::ios::binary | std::ios::trunc);
  out << edited;
  return out.good() ? "WINEPREFIX=" + prefix : "";
}

RunResult runProgram(const std::string& directory, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment) {
  RunOptions options;
  options.environment = environment;
  return runProgramWith(directory, arguments, options);
}

RunResult runProgramWith(const std::string& directory, const std::vector<std::string>& arguments,
                         const RunOptions& options) {
  const std::vector<std::string>& environment = options.environment;
  RunResult result;
  static ScratchTree home;  // no .wine in it: Z: is "/"
  std::vector<std::string> command = options.wrapper;
  std::istringstream runner(programRunner());
  for (std::string word; runner >> word;)
    command.push_back(word);
  command.push_back(programPath());
  command.insert(command.end(), arguments.begin(), arguments.end());

  // Under Wine, a prefix of the test's own becomes a whole one on first use,
  // with a wineserver of its own.  Its socket folder goes to the scratch
  // home (Debian's wine puts it under $TMPDIR), and the server is stopped
  // after the run: nothing is left behind.
  bool ownPrefix = false;
  for (const std::string& entry : environment)
    ownPrefix = ownPrefix || startsWith(entry, "WINEPREFIX=");
  bool ownWineServer = ownPrefix && runsUnderRunner();
  if (ownWineServer)
    for (const std::string& entry : environment)
      if (startsWith(entry, "WINEPREFIX="))
        prepareOwnPrefix(entry.substr(strlen("WINEPREFIX=")));

  // A name that `environment` sets is not inherited as well: the child
  // would see the first of the two.
  auto setHere = [&environment](const char* entry) {
    for (const std::string& own : environment) {
      size_t name = own.find('=');
      if (name != std::string::npos && startsWith(entry, own.substr(0, name + 1).c_str()))
        return true;
    }
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!startsWith(*e, "HOME=") && !startsWith(*e, "WINEPREFIX=") &&
        !(ownWineServer && startsWith(*e, "TMPDIR=")) && !setHere(*e))
      env.push_back(*e);
  }
  env.push_back("HOME=" + home.root());
  if (ownWineServer)
    env.push_back("TMPDIR=" + home.makeDirectory("tmp"));
  if (const char* prefix = getenv("BLURBIT_WINEPREFIX"))
    if (!ownPrefix)
      env.push_back(std::string("WINEPREFIX=") + prefix);
  env.insert(env.end(), environment.begin(), environment.end());

  // Wine now and then ends a run before blurbit.exe has started: status 1
  // within a moment, nothing written (about one run in 500 on a loaded
  // machine).  The program never ends so itself, since its banner comes
  // first and its status 1 comes with the help text, and nothing has been
  // touched yet; so such a run is made again, at most twice, and said on
  // the test's error stream.
  bool underWine = programRunner().find("wine") != std::string::npos;
  for (int attempt = 0;; ++attempt) {
    result = RunResult();
    timespec started;
    clock_gettime(CLOCK_MONOTONIC, &started);
    runCommand(command, env, directory, &result.output, &result, options.timeoutSeconds,
               options.whileRunning);
    timespec ended;
    clock_gettime(CLOCK_MONOTONIC, &ended);
    long long tookMs = (ended.tv_sec - started.tv_sec) * 1000LL +
                       (ended.tv_nsec - started.tv_nsec) / 1000000;
    bool neverStarted = underWine && result.status == 1 && result.output.empty() && tookMs < 2000;
    if (!neverStarted || attempt == 2)
      break;
    fprintf(stderr, "wine ended a run with status 1 and no output after %lld ms: run again\n",
            tookMs);
  }
  if (ownWineServer) {
    RunResult server;
    runCommand({"wineserver", "-k"}, env, directory, nullptr, &server);
  }
  return result;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool fileExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string realDataDirectory() {
  const char* fromEnvironment = getenv("BLURBIT_REALDATA_DIR");
  return fromEnvironment && *fromEnvironment ? fromEnvironment : BLURBIT_REALDATA_DIR;
}

std::string missingRealData(const std::string& folder, const std::vector<std::string>& files) {
  if (!fileExists(folder))
    return "no real data at " + folder;
  for (const std::string& file : files)
    if (!fileExists(folder + "/" + file))
      return "no real data at " + folder + ": " + file + " is missing";
  return "";
}

bool realDataRequired() {
  const char* ci = getenv("CI");
  return ci && strcmp(ci, "true") == 0;
}

std::string dosAttributes(const std::string& path) {
  char value[256];
  ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
  return n > 0 ? std::string(value, static_cast<size_t>(n)) : "";
}

bool setDosAttributes(const std::string& path, const std::string& value) {
  return setxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) == 0;
}

int dosAttributeBits(const std::string& path) {
  std::string value = dosAttributes(path);
  if (value.empty())
    return -1;
  return static_cast<int>(strtol(value.c_str(), nullptr, 0)) & ~0x20;
}

int fileMode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

std::vector<std::string> listDirectory(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (struct dirent* entry = readdir(dir)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
        names.push_back(entry->d_name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> temporaries(const std::string& directory) {
  std::vector<std::string> found;
  for (const std::string& name : listDirectory(directory))
    if (name.compare(0, 9, ".blurbit-") == 0)
      found.push_back(name);
  return found;
}

std::string bannerText() {
  return consoleText(
      "\nBLURBIT  Maximus files.bbs --> 4DOS descript.ion utility, ver. 0.82/b4\n"
      "Copyright (C) 2026 the BLURBIT developers. Free to use and share.\n");
}

std::string dosPathOf(const std::string& hostPath) {
  std::string text = "Z:";
  for (char c : hostPath)
    text += c == '/' ? '\\' : c;
  return text;
}

std::string consoleText(const std::string& text) {
  return runsUnderRunner() ? crlf(text) : text;
}
