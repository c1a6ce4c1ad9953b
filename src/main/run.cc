#include "main/run.h"

#include <string.h>

#include "areas/area_file.h"
#include "main/area_report.h"
#include "convert/archive_text.h"
#if !defined(BLURBIT_MSDOS)
#include "convert/unpacking.h"
#endif
#include "convert/convert.h"
#include "main/command_line.h"
#include "main/tree_walk.h"
#include "platform/platform.h"

namespace {

void appendBackslashIfMissing(char* path) {
  size_t length = strlen(path);
  if (length == 0 || path[length - 1] != '\\') {
    path[length] = '\\';
    path[length + 1] = '\0';
  }
}

// A digest (1 to 255) of the last name of each area's directory, 0 not
// taken yet.  Two drive letters that show one folder (DOSBox mounts it
// twice) give it two identities but the same last name: only such areas
// are probed (sameFolderByProbe).
unsigned char g_lastNameNotes[kMaxAreas];

// A byte's worth of the name, its letters in either case alike.
unsigned char lastNameDigest(const char* directory) {
  size_t end = strlen(directory);
  while (end > 0 && directory[end - 1] == '\\')
    --end;
  unsigned char digest = 1;
  for (; end > 0 && directory[end - 1] != '\\' && directory[end - 1] != ':'; --end)
    digest = static_cast<unsigned char>(digest * 31 + (directory[end - 1] | 0x20));
  return digest == 0 ? 1 : digest;
}

// The area in hand while identities are asked.  Static: the MS-DOS stack
// is small.
AreaEntry g_area;

// The identity of area `index`'s directory, asked of the host.
bool askIdentity(const AreaTable& table, int16_t index, DirectoryIdentity* identity) {
  AreaEntry& area = g_area;
  loadArea(table, index, &area);
  g_lastNameNotes[index] = lastNameDigest(area.directoryPath);
  char directory[kPathSize];
  return directoryText(area.directoryPath, directory) && directoryIdentity(directory, identity);
}

// What the run keeps of each area's identity: 0 not asked yet, 1 none (no
// such directory), else a digest of it from 2 to 255.  Elsewhere than on
// MS-DOS the identities are kept whole as well; the DOS data segment has
// room for the digests alone, and an area whose digest matches is asked
// again.
unsigned char g_identityNotes[kMaxAreas];
#if !defined(BLURBIT_MSDOS)
DirectoryIdentity g_identities[kMaxAreas];
#endif

unsigned char digestOf(const DirectoryIdentity& identity) {
  uint32_t all = identity.words[0] ^ identity.words[1] ^ identity.words[2] ^ identity.words[3];
  all ^= all >> 16;
  all ^= all >> 8;
  return static_cast<unsigned char>(2 + (all & 0xFF) % 254);
}

// The note of area `index`, asking the host the first time.
unsigned char identityNote(const AreaTable& table, int16_t index, DirectoryIdentity* identity) {
  if (g_identityNotes[index] == 0) {
    DirectoryIdentity asked;
    bool known = askIdentity(table, index, &asked);
    g_identityNotes[index] = known ? digestOf(asked) : 1;
#if !defined(BLURBIT_MSDOS)
    g_identities[index] = asked;
#endif
    if (known)
      *identity = asked;
    return g_identityNotes[index];
  }
  if (g_identityNotes[index] == 1)
    return 1;
#if defined(BLURBIT_MSDOS)
  if (!askIdentity(table, index, identity))
    return 1;
#else
  *identity = g_identities[index];
#endif
  return g_identityNotes[index];
}

// True when area `index` lies in the directory of `identity` (with the
// digest `digest`).
bool inDirectoryOf(const AreaTable& table, int16_t index, const DirectoryIdentity& identity,
                   unsigned char digest) {
  unsigned char note = g_identityNotes[index];
  if (note != 0 && note != digest)
    return false;  // known to be another directory, or none
  DirectoryIdentity other;
  return identityNote(table, index, &other) == digest && sameIdentity(identity, other);
}

// True when area `other`, of another identity than area `first`, is in
// its directory all the same, as a probe file shows.  Asked only of
// directories that are there and have the same last name.
bool probedSameFolder(const AreaTable& table, int16_t first, int16_t other) {
  if (g_identityNotes[other] <= 1 || g_identityNotes[first] <= 1 ||
      g_lastNameNotes[other] != g_lastNameNotes[first])
    return false;
  static char directory[kPathSize];
  loadArea(table, first, &g_area);
  strcpy(directory, g_area.directoryPath);
  loadArea(table, other, &g_area);
  return sameFolderByProbe(directory, g_area.directoryPath);
}

void forgetIdentities() {
  memset(g_identityNotes, 0, sizeof g_identityNotes);
  memset(g_lastNameNotes, 0, sizeof g_lastNameNotes);
}

// The areas from `first` on whose directory is that of `first` and that
// are not converted yet: they are converted together, when the first of
// them comes.  `converted` gains them.
AreaGroup groupFrom(const AreaTable& table, int16_t areas, int16_t first,
                    unsigned char* converted) {
  AreaGroup group;
  memset(&group, 0, sizeof group);
#if defined(BLURBIT_MSDOS)
  group.table = &table;  // in the far room
#else
  group.areas = table.areas;
#endif
  group.count = areas;
  addToGroup(&group, first);
  DirectoryIdentity identity;
  unsigned char digest = identityNote(table, first, &identity);
  if (digest != 1) {
    for (int16_t i = static_cast<int16_t>(first + 1); i < areas; ++i)
      if (!(converted[i / 8] >> (i % 8) & 1) &&
          (inDirectoryOf(table, i, identity, digest) || probedSameFolder(table, first, i)))
        addToGroup(&group, i);
  }
  for (int i = 0; i < kMaxAreas / 8; ++i)
    converted[i] = static_cast<unsigned char>(converted[i] | group.members[i]);
  return group;
}

}  // namespace

void printBanner() {
  TextStream* out = standardOutput();
  writeText(out, "\nBLURBIT  Maximus files.bbs --> 4DOS descript.ion utility, ver. ");
  writeText(out, kVersion);
  writeText(out, "\nCopyright (C) 2026 the BLURBIT developers. Free to use and share.\n");
}

int16_t currentDirectoryArea(AreaEntry* entry) {
  TextStream* out = standardOutput();
  AreaEntry& area = *entry;
  char text[kPathSize] = "";
  if (currentDirectory(text) != 0) {
    writeText(out, "\nThe current directory lies on no drive, or its path is too long.");
    return 0;
  }
  // Refused before its list is read: DESCRIPT.ION's path, the longest
  // that the area needs, must fit in 79 characters.
  if (strlen(text) > static_cast<size_t>(kMostAreaDirectory - 1)) {
    sayDirectoryTooLong(text, "");
    return 0;
  }
  // At the root of a drive the text already ends in a backslash.
  strcpy(area.directoryPath, text);
  appendBackslashIfMissing(area.directoryPath);
  strcpy(area.listPath, area.directoryPath);
  strcat(area.listPath, "files.bbs");
  writeText(out, "\nProcessing ");
  writeText(out, area.listPath);
  return 1;
}

void sayDirectoryTooLong(const char* path, const char* name) {
  TextStream* out = standardOutput();
  writeText(out, "\nThe current directory's path is longer than 66 characters: ");
  writeText(out, path);
  writeText(out, name);
}

#if !defined(BLURBIT_MSDOS)
namespace {

// The areas of a run of many whose new files wait in a batch, to be
// flushed together, and every area after the first of them: each is
// finished once the batch is settled, and reported under /v then, in area
// order.  A run's areas are at most kMaxAreas.
struct QueuedArea {
  AreaGroup group;
  AreaResult result;
  int waitNumber;  // its new file's place in the batch, or -1: it finished
                   // at its own end
};
QueuedArea g_queue[kMaxAreas];
int g_queued = 0;
int g_waiting = 0;

// Settles the batch and finishes each area queued.  True when every one
// came to a usual end.
bool finishQueuedAreas(const RunSettings& settings) {
  if (g_queued == 0)
    return true;
  settleWaitingText();
  // An area made again (another program changed its old file meanwhile)
  // is flushed and placed at once.
  letTextWait(false);
  bool allConverted = true;
  for (int i = 0; i < g_queued; ++i) {
    QueuedArea& queued = g_queue[i];
    if (queued.waitNumber >= 0) {
      queued.result = finishWaitingArea(queued.group, settings, queued.result,
                                        settledText(queued.waitNumber));
      areaFinished();
    }
    if (settings.verbose)
      reportGroup(queued.group, queued.result, settings.utf8Output);
    allConverted = allConverted && areaConverted(queued.result);
  }
  startWaitingText();
  letTextWait(true);
  g_queued = 0;
  g_waiting = 0;
  return allConverted;
}

// True where the area's end is put off: its new file waits in the batch,
// or an earlier area's does.  Where the batch is full now it is settled,
// and `*converted` says how its areas ended.
bool queuedForBatch(const AreaGroup& group, const AreaResult& result,
                    const RunSettings& settings, bool* converted) {
  if (result.outcome != kAreaWaiting && g_queued == 0)
    return false;
  QueuedArea& queued = g_queue[g_queued++];
  queued.group = group;
  queued.result = result;
  queued.waitNumber = result.outcome == kAreaWaiting ? g_waiting++ : -1;
  *converted = true;
  // /v names an area's unreadable archives from what the host kept of the
  // last area: said before the next one is converted.
  bool namesArchives = settings.verbose && kReadsArchives && result.unreadableArchives > 0;
  if (waitingTextFull() || namesArchives || g_queued == kMaxAreas)
    *converted = finishQueuedAreas(settings);
  return true;
}

}  // namespace
#endif

bool convertAndFinish(const AreaGroup& group, const RunSettings& settings, bool firstArea) {
  AreaResult result = convertGroup(group, settings, firstArea);
#if !defined(BLURBIT_MSDOS)
  bool converted;
  if (queuedForBatch(group, result, settings, &converted)) {
    areaFinished();
    return converted;
  }
#endif
  if (settings.verbose)
    reportGroup(group, result, settings.utf8Output);
  areaFinished();
  return areaConverted(result);
}

// With /z, the archivers of COMPRESS.CFG and their programs, before any
// area: false, said, where the file can't be used, and the run ends.
bool takeUnpackers(RunSettings* settings) {
  if (!settings->useUnpackers)
    return true;
#if defined(BLURBIT_MSDOS)
  writeText(standardOutput(), "\n/z: this build runs no unpackers yet.");
  settings->useUnpackers = false;
  return true;
#else
  static ArchiverTable archivers;
  ConfigRead read = readCompressConfig(settings->unpackersPath, &archivers);
  if (read.answer != kConfigRead) {
    sayConfigProblem(read, settings->unpackersPath);
    return false;
  }
  if (!checkUnpackers(archivers, settings->unpackersPath))
    return false;
  settings->unpackers = &archivers;
  return true;
#endif
}

// How every run past its switches ends, whatever its status.
const char kClosingMessage[] = "\n\nDone! Good luck, and win awards!\n";

int runBlurbit(int argc, const char* const* argv) {
  TextStream* out = standardOutput();
  CommandArguments arguments = commandArguments(argc, argv);
  // --version is the version alone, for scripts that read it.
  if (asksForVersion(arguments)) {
    printVersion();
    return kRunDone;
  }
  printBanner();
  RunSettings settings;
  int status = parseCommandLine(arguments, &settings);
  if (status >= 0)
    return status;
  if (settings.archiveDescriptions && !kReadsArchives)
    writeText(out, "\n/a: this build reads no archives yet.");
  // A COMPRESS.CFG that can't be used converts nothing, but the run ends
  // as every other run does: a cron job's log shows where it ended.
  if (!takeUnpackers(&settings)) {
    writeText(out, kClosingMessage);
    return kRunIncomplete;
  }
  // Static: some 40 KB on Linux and Windows; on MS-DOS the entries lie in
  // the far room, and the entry in hand is kept off the small stack.
  static AreaTable table;
  if (!openAreaTable(&table)) {
    writeText(out, "\nNot enough memory for the table of file areas!");
    return kRunIncomplete;
  }
  static AreaEntry area;
  int16_t areas;
  bool allFound;
  if (settings.useAreaFile) {
    writeText(out, "\nSearching ");
    writeText(out, settings.areaFilePath);
    writeText(out, " for file areas...\n");
    AreaFileResult found = readAreaFile(settings, &table);
    // Nothing of the area file's reading carries over to the first area.
    areaFinished();
    areas = found.count;
    allFound = areaFileComplete(found);
  } else if (settings.recurse) {
    // The walk converts each directory as it comes to it: no table.
    allFound = convertTree(settings);
    areas = 0;
  } else {
    areas = currentDirectoryArea(&area);
    if (areas == 1)
      storeArea(&table, 0, area);
    allFound = areas == 1;
  }
  bool allConverted = true;
#if !defined(BLURBIT_MSDOS)
  // The areas of an area file replace their old DESCRIPT.IONs in batches:
  // one flush for many.  (A walk down a tree holds each directory only
  // while it is in it, and finishes each there.)
  letTextWait(settings.useAreaFile);
#endif
  forgetIdentities();
  unsigned char converted[kMaxAreas / 8];
  memset(converted, 0, sizeof converted);
  for (int16_t index = 0; index < areas; ++index) {
    if (converted[index / 8] >> (index % 8) & 1)
      continue;  // converted with an earlier area of its directory
    AreaGroup group = groupFrom(table, areas, index, converted);
    if (!convertAndFinish(group, settings, index == 0))
      allConverted = false;
  }
#if !defined(BLURBIT_MSDOS)
  if (!finishQueuedAreas(settings))
    allConverted = false;
  letTextWait(false);
#endif
  writeText(out, kClosingMessage);
  return allFound && allConverted ? kRunDone : kRunIncomplete;
}
