#include "convert/convert.h"

#include <string.h>

#include "convert/archive_text.h"
#include "convert/code_page.h"
#include "convert/continuation.h"
#include "convert/directory_names.h"
#include "convert/list_columns.h"
#include "convert/file_name.h"
#include "convert/old_descriptions.h"

namespace {

const char kDescriptionName[] = "descript.ion";

// Only hosts where other programs run beside this one may find the old
// DESCRIPT.ION changed under the run; an area is then made at most this
// many times.
#if defined(BLURBIT_MSDOS)
const bool kOldFileMayChange = false;
#else
const bool kOldFileMayChange = true;
const int kTries = 3;
#endif

void writeDescriptionPath(TextStream* out, const char* directory) {
  writeText(out, directory);
  writeText(out, kDescriptionName);
}

void reportFile(const char* problem, const char* path, const char* after) {
  TextStream* out = standardOutput();
  writeText(out, problem);
  writeText(out, path);
  writeText(out, after);
}

// The far room (memory outside the MS-DOS build's data segment) can't hold
// what the area needs: not "Too many descriptions", which is a limit of the
// program's, whatever memory is free.
void reportOutOfMemory(const char* path) {
  reportFile("\nNot enough memory for ", path, "; it stays as it was.");
}

// The area's directory followed by `name`, into `path` (room for
// kPathSize).  False for a name that can name no file there: one holding a
// zero byte, or one whose path does not fit.
bool areaPath(const AreaEntry& area, TextSpan name, char* path) {
  size_t directoryLength = strlen(area.directoryPath);
  if (memchr(name.data, '\0', name.length) ||
      directoryLength + name.length > static_cast<size_t>(kPathSize - 1))
    return false;
  memcpy(path, area.directoryPath, directoryLength);
  memcpy(path + directoryLength, name.data, name.length);
  path[directoryLength + name.length] = '\0';
  return true;
}

// The area's own DESCRIPT.ION: its path, and whether it fits in one.
struct DescriptionFile {
  char path[kPathSize];
  bool pathFits;
};

void describeFileOf(const AreaEntry& area, DescriptionFile* file) {
  file->pathFits = strlen(area.directoryPath) + strlen(kDescriptionName) <= kPathSize - 1;
  if (file->pathFits) {
    strcpy(file->path, area.directoryPath);
    strcat(file->path, kDescriptionName);
  }
}

// Where one area's entries go, and how they are written.
struct AreaWriter {
  TextStream* stream;
  const unsigned char* utf8;  // the list's code page with /u, else nullptr
  bool started;               // something, the byte-order mark first, is written
  bool lineEnded;             // the last line written has its line end
};

void startLine(AreaWriter* w) {
  // The mark comes with the first entry, so that a DESCRIPT.ION without
  // entries is still empty, and deleted.
  if (w->utf8 && !w->started)
    writeBytes(w->stream, kUtf8Mark, kUtf8MarkLength);
  w->started = true;
}

// True when `text` holds nothing that UTF-8 spells otherwise.
bool isPlainAscii(TextSpan text) {
  for (int i = 0; i < text.length; ++i)
    if (static_cast<unsigned char>(text.data[i]) >= 0x80)
      return false;
  return true;
}

bool holdsHighBytes(TextSpan text) {
  return !isPlainAscii(text);
}

void put(AreaWriter* w, TextSpan text, bool convert) {
  if (w->utf8 && convert)
    writeUtf8(w->stream, w->utf8, text);
  else
    writeBytes(w->stream, text.data, text.length);
}

// The old line's data from its first Ctrl-D on, for an entry with /k.
struct OldExtra {
  const OldDescriptions* old;  // nullptr for none
  OldPiece piece;
};

// The name, one blank and the description; with /k, the old line's data
// from its first Ctrl-D on goes before the line end.  With /u the name is
// converted from the list's code page where `convertName` says so; else it
// is the disk's own, already as a UTF-8 reader finds the file by it.
void writeListEntry(AreaWriter* w, const LineEntry& entry, OldExtra extra, bool convertName) {
  startLine(w);
  int body = entry.description.length;
  bool lineEnd = body > 0 && entry.description.data[body - 1] == '\n';
  w->lineEnded = lineEnd;
  // A name as the disk spells it may hold a blank (a long name that a
  // short one in the list stands for): quoted, as the file managers read it.
  bool quoted = memchr(entry.name.data, ' ', entry.name.length) != nullptr;
  bool hasExtra = extra.old && extra.piece.length > 0;
  if (!hasExtra && !quoted &&
      (!w->utf8 || ((!convertName || isPlainAscii(entry.name)) &&
                     isPlainAscii(entry.description)))) {
    writeDescriptionLine(w->stream, entry);  // the usual line, in one call
    return;
  }
  if (quoted)
    writeChar(w->stream, '"');
  put(w, entry.name, convertName);
  if (quoted)
    writeChar(w->stream, '"');
  writeChar(w->stream, ' ');
  put(w, {entry.description.data, body - (lineEnd ? 1 : 0)}, true);
  if (hasExtra)
    writeOld(w->stream, *extra.old, extra.piece, nullptr);
  if (lineEnd)
    writeChar(w->stream, '\n');
}

// An old entry kept: its name (quoted where it holds a blank, or was
// quoted) and the rest of its line as it stands, each converted where it is
// in the list's code page and the new file is UTF-8.  The name is the
// disk's spelling in `spelling` where one was found, else the old one.
void writeKeptEntry(AreaWriter* w, const OldDescriptions& old, const char* spelling,
                    OldPiece name, bool convertName, bool quoted, OldPiece rest,
                    bool convertRest) {
  startLine(w);
  if (!w->lineEnded)
    writeChar(w->stream, '\n');
  if (!spelling && !quoted && name.at + name.length == rest.at &&
      (!w->utf8 || (!convertName && !convertRest))) {
    // The old line as it stands, nearly every kept entry: one copy.
    writeOld(w->stream, old, {name.at, name.length + rest.length}, nullptr);
    writeChar(w->stream, '\n');
    w->lineEnded = true;
    return;
  }
  if (spelling)
    quoted = quoted || strchr(spelling, ' ') != nullptr;
  if (quoted)
    writeChar(w->stream, '"');
  if (spelling)
    put(w, {spelling, static_cast<int>(strlen(spelling))}, convertName);
  else
    writeOld(w->stream, old, name, convertName ? w->utf8 : nullptr);
  if (quoted)
    writeChar(w->stream, '"');
  writeOld(w->stream, old, rest, convertRest ? w->utf8 : nullptr);
  writeChar(w->stream, '\n');
  w->lineEnded = true;
}

// Whether an old entry's file is still there.  A name whose path can't be
// tested is kept: a description is dropped only for a file known gone, or
// for a name that is no file on any host (a device's).  An old name too
// long for MS-DOS can't be tested there, and stays.
bool nameFileExists(const AreaEntry& area, const RunSettings& settings, TextSpan name) {
  if (settings.skipExistenceCheck)
    return true;
  int known = knownInDirectory(area.directoryPath, name);
  if (known >= 0)
    return known;
  NameVerdict verdict = judgeName(name);
  if (verdict == kNameOfNoFile)
    return false;
  char path[kPathSize];
  return (kDosNameLengths && verdict == kNameOfNoDosFile) || !areaPath(area, name, path) ||
         pathExists(path);
}

// An old entry's name, copied out of the far room.  Static: the MS-DOS
// stack is small.
char g_oldName[4 * kPathSize];

bool oldFileExists(const AreaEntry& area, const RunSettings& settings,
                   const OldDescriptions& old, OldPiece piece) {
  // One too long for the copy is longer than any path, and stays.
  if (piece.length > sizeof g_oldName)
    return true;
  copyOld(old, piece, g_oldName);
  return nameFileExists(area, settings, {g_oldName, static_cast<int>(piece.length)});
}

// With /u: the name of a file in the area as a UTF-8 reader finds the file
// by it, into `spelling` (room for kPathSize): the disk's spelling, in the
// host's form.  The name exactly, then regardless of case (findName); then,
// where names are bytes (Linux, where Samba, Wine and today's uploads
// write UTF-8), the name's UTF-8 from the list's code page.  False when no
// such file is found.
bool findDiskName(const AreaEntry& area, const RunSettings& settings, TextSpan name,
                  char* spelling) {
  char path[kPathSize];
  int form = nameForm();
  if (areaPath(area, name, path) &&
      (form == kNamesWide ? findUtf8Name(path, spelling) : findName(path, spelling)))
    return true;
  const unsigned char* table = codePageTable(settings.codePage);
  if (form != kNamesAsBytes || !table || !holdsHighBytes(name) ||
      name.length > (kPathSize - 1) / 3)
    return false;
  char utf8[kPathSize];
  int length = toUtf8(table, name, utf8);
  return areaPath(area, {utf8, length}, path) && findName(path, spelling);
}

// Whether the entry's file is there.  With /u its name becomes the disk's
// spelling, kept in `spelling` (room for kPathSize), and `*convertName`
// says whether it is in the list's code page yet.
bool findListedFile(const AreaEntry& area, const RunSettings& settings, LineEntry* entry,
                    char* spelling, bool* convertName) {
  TextSpan name = entry->name;
  *convertName = true;
  if (!settings.utf8Output || settings.skipExistenceCheck || namesNoFile(name) ||
      memchr(name.data, '\\', name.length) || memchr(name.data, '/', name.length))
    return listedFileExists(area, settings, name);
  if (!findDiskName(area, settings, name, spelling))
    return false;
  *convertName = nameForm() == kNamesInCodePage;
  entry->name = {spelling, static_cast<int>(strlen(spelling))};
  return true;
}

// With /u: where a kept old entry's file is, and so the name to write for
// it, into `spelling`: the name as it stands; for a UTF-8 file, also the
// name in the list's code page; for a file in the code page, also in UTF-8
// where names are bytes.  0: found, the name in `spelling` in the host's
// form; 1: the name can't be tested, and stays as it stands; 2: a UTF-8
// name that a host of code-page names finds as it stands, and that stays
// so; -1: its file is known to be gone.
int findKeptFile(const AreaEntry& area, const RunSettings& settings, const OldDescriptions& old,
                 TextSpan name, char* spelling) {
  if (settings.skipExistenceCheck)
    return 1;
  if (namesNoFileAnywhere(name))
    return -1;
  char path[kPathSize];
  if (namesNoFile(name) || memchr(name.data, '\\', name.length) ||
      memchr(name.data, '/', name.length))
    return nameFileExists(area, settings, name) ? 1 : -1;
  if (!areaPath(area, name, path))
    return 1;
  if (old.utf8 && holdsHighBytes(name)) {
    int form = nameForm();
    if (form == kNamesWide ? findUtf8Name(path, spelling) : findName(path, spelling))
      return form == kNamesInCodePage ? 2 : 0;
    char inCodePage[kPathSize];
    const unsigned char* table = codePageTable(settings.codePage);
    int length = table ? fromUtf8(table, name, inCodePage, kPathSize - 1) : -1;
    return length > 0 && findDiskName(area, settings, {inCodePage, length}, spelling) ? 0 : -1;
  }
  return findDiskName(area, settings, name, spelling) ? 0 : -1;
}

// The old entry of `name`; with `describe`, described anew (every entry of
// it), so that it is not kept besides.
bool oldEntryOf(OldDescriptions* old, TextSpan name, const unsigned char* utf8, bool describe,
                OldEntry* entry) {
  return describe ? describeOld(old, name, utf8, entry) : lookUpOld(*old, name, utf8, entry);
}

// With /k: the old entry of the file that `name` (or `diskName`, the one
// the disk gives it) names, into `match`; with `describe` it is described
// anew, and not kept besides.
bool matchOldEntry(OldDescriptions* old, const RunSettings& settings, TextSpan name,
                   TextSpan diskName, bool describe, OldEntry* match) {
  if (!old)
    return false;
  // Names compare as the files spell them: as they stand, and a UTF-8
  // file's also in UTF-8 from the list's code page.
  const unsigned char* utf8 =
      settings.utf8Output && old->utf8 ? codePageTable(settings.codePage) : nullptr;
  OldEntry other;
  bool found = oldEntryOf(old, name, nullptr, describe, match);
  if (utf8 && holdsHighBytes(name) && oldEntryOf(old, name, utf8, describe, &other) && !found) {
    *match = other;
    found = true;
  }
  if (diskName.length > 0) {
    if (oldEntryOf(old, diskName, utf8, describe, &other) && !found) {
      *match = other;
      found = true;
    }
  }
  return found;
}

// With /k: the old entry of the file that `entry` describes is described
// anew, under the list's name or under `diskName`, the one the disk gives
// it; gives the old line's data from its Ctrl-D on, or nothing.
OldExtra takeOldEntry(OldDescriptions* old, const RunSettings& settings, TextSpan name,
                      TextSpan diskName) {
  OldEntry match;
  if (!matchOldEntry(old, settings, name, diskName, true, &match))
    return {nullptr, {0, 0}};
  return {old, oldExtra(match)};
}

// ---- Descriptions from the archives (/a) ----

// The names of the files that the lists named, and of those that kept
// entries describe: the directory's other files are the archives' to
// describe.
WrittenNames listedNames;
// The archives of the area that could not be read, for /v.
UnreadableArchives g_unreadable;
// The line of the archive in hand.
ArchiveLine g_archiveLine;

bool describesArchives(const RunSettings& settings) {
  return kReadsArchives && settings.archiveDescriptions;
}

// /a: a name that the lists gave.  A name of one part is marked where the
// host's listing can pass over it (no set of 100,000 names beside the
// directory's own index), and the answer is whether its file is there;
// others, and every name on a host that keeps no marks, go in listedNames
// (kNoListedMarks).
int markListed(const AreaEntry& area, TextSpan name) {
  char path[kPathSize];
  bool onePart = name.length > 0 && !memchr(name.data, '\\', name.length) &&
                 !memchr(name.data, '/', name.length) &&
                 !(name.length <= 2 && name.data[0] == '.' && name.data[name.length - 1] == '.');
  int found = onePart && areaPath(area, name, path) ? markListedName(path) : kNoListedMarks;
  if (found == kNoListedMarks)
    writtenBefore(&listedNames, name);
  return found;
}

void noteListed(const AreaEntry& area, const RunSettings& settings, TextSpan name) {
  if (describesArchives(settings))
    markListed(area, name);
}

// /a: listedFileExists, the name noted where its file is there; the
// existence test and the mark in one lookup where the host marks names.
bool listedFileNoted(const AreaEntry& area, const RunSettings& settings, TextSpan name) {
  if (settings.skipExistenceCheck || namesNoFile(name)) {
    bool exists = listedFileExists(area, settings, name);
    if (exists)
      noteListed(area, settings, name);
    return exists;
  }
  int found = markListed(area, name);
  return found == kNoListedMarks ? listedFileExists(area, settings, name) : found == 1;
}

// Reads the archive of the file `name` in the area into g_archiveLine:
// true when it gives a line.
bool archiveLineOf(const AreaEntry& area, TextSpan name, const RunSettings& settings) {
  char path[kPathSize];
  return areaPath(area, name, path) &&
         readArchiveLine(path, name, settings, &g_archiveLine, &g_unreadable);
}

// With /k: true when the file `name` was changed after the old DESCRIPT.ION
// was written: an upload of that name newer than the old entry's.
bool newerThanOldFile(const AreaEntry& area, TextSpan name) {
  static DescriptionFile file;  // Static: the MS-DOS stack is small.
  char path[kPathSize];
  describeFileOf(area, &file);
  return file.pathFits && areaPath(area, name, path) && changedAfter(path, file.path) == 1;
}

// The name, one blank, what `before` holds (a counter) and one blank, the
// archive's line; with /k the old line's data from its Ctrl-D on.  Under
// /u a line that is UTF-8 already is written as it is.
void writeArchiveEntry(AreaWriter* w, TextSpan name, bool convertName, TextSpan before,
                       const ArchiveLine& line, OldExtra extra) {
  startLine(w);
  if (!w->lineEnded)
    writeChar(w->stream, '\n');
  bool quoted = memchr(name.data, ' ', name.length) != nullptr;
  if (quoted)
    writeChar(w->stream, '"');
  put(w, name, convertName);
  if (quoted)
    writeChar(w->stream, '"');
  writeChar(w->stream, ' ');
  if (before.length > 0) {
    put(w, before, true);
    writeChar(w->stream, ' ');
  }
  put(w, {line.text, line.length}, !line.utf8);
  if (extra.old && extra.piece.length > 0)
    writeOld(w->stream, *extra.old, extra.piece, nullptr);
  writeChar(w->stream, '\n');
  w->lineEnded = true;
}

// The bracket that opens a counter closed by `close`.
char counterOpen(char close) {
  return close == '}' ? '{' : close == ')' ? '(' : '[';
}

// Where a description says nothing (nothing, or only a download counter):
// the length of its counter, which stays before an archive's line (0 for
// none); -1 where it says something.
int silentLength(TextSpan description, const RunSettings& settings) {
  const char* text = description.data;
  int end = description.length;
  if (end > 0 && text[end - 1] == '\n')
    --end;
  int at = 0;
  while (at < end && isBlank(text[at]))
    ++at;
  int counter = 0;
  if (at < end && text[at] == counterOpen(settings.counterClose)) {
    const char* close = static_cast<const char*>(memchr(text + at, settings.counterClose, end - at));
    if (close)
      at = counter = static_cast<int>(close - text) + 1;
  }
  while (at < end && isBlank(text[at]))
    ++at;
  return at == end ? counter : -1;
}

// The rest of an old entry's line after its name.
OldPiece restOfOld(const OldEntry& kept) {
  uint32_t nameEnd = kept.nameStart + kept.nameLength + kept.nameStart;
  return {kept.line + nameEnd, kept.length - nameEnd};
}

bool sameIgnoringCase(TextSpan a, const char* b, int length) {
  if (a.length != length)
    return false;
  for (int i = 0; i < length; ++i) {
    char x = a.data[i], y = b[i];
    if (x >= 'a' && x <= 'z')
      x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z')
      y = static_cast<char>(y - 'a' + 'A');
    if (x != y)
      return false;
  }
  return true;
}

// With /k and a listed name that may be a file's other name (Windows's short
// name, "LONGNA~1.TXT", which always holds a tilde): the name the disk gives
// the file, into `diskName` (room for kPathSize), when it is another one.
// An old DESCRIPT.ION written by a file manager names the long one.
TextSpan otherDiskName(const AreaEntry& area, TextSpan name, char* diskName) {
  TextSpan none = {diskName, 0};
  char path[kPathSize];
  if (!memchr(name.data, '~', name.length) || memchr(name.data, '\\', name.length) ||
      memchr(name.data, '/', name.length) || !areaPath(area, name, path) || !findName(path, diskName))
    return none;
  int length = static_cast<int>(strlen(diskName));
  if (sameIgnoringCase(name, diskName, length))
    return none;
  return {diskName, length};
}

}  // namespace

bool listedFileExists(const AreaEntry& area, const RunSettings& settings, TextSpan name) {
  if (settings.skipExistenceCheck)
    return true;
  // A name that the host tells at once is a plain short one.
  int known = knownInDirectory(area.directoryPath, name);
  if (known >= 0)
    return known;
  // A device or a cut name would find something that is not the file.
  char path[kPathSize];
  return !namesNoFile(name) && areaPath(area, name, path) && pathExists(path);
}

void writeDescriptionLine(TextStream* output, const LineEntry& entry) {
  writeJoined(output, entry.name, ' ', entry.description);
}

int hideFile(const char* path) {
  if (!pathExists(path))
    return 0;
  if (setHidden(path) != 0) {
    reportHidingFailed();
    return 1;
  }
  return 0;
}

void reportHidingFailed() {
  writeText(standardOutput(), "\nError hiding file!");
}

bool directoryText(const char* path, char* directory) {
  size_t length = strlen(path);
  if (length > static_cast<size_t>(kPathSize - 1))
    return false;
  memcpy(directory, path, length + 1);
  // "X:\" and "\" name a root and keep their backslash.
  bool root = length == 1 || (length == 3 && directory[1] == ':');
  if (length > 0 && directory[length - 1] == '\\' && !root)
    directory[length - 1] = '\0';
  return true;
}

bool directoryExists(const char* path) {
  char directory[kPathSize];
  return directoryText(path, directory) && directory[0] != '\0' && isDirectory(directory);
}

namespace {

// Why a list could not be opened: a missing FILES.BBS in a directory that
// is there is a new area, not a failure.
AreaOutcome whyNoList(const AreaEntry& area) {
  // A file or a device in the directory's place is no area.
  if (!directoryExists(area.directoryPath))
    return kAreaNoDirectory;
  if (pathExists(area.listPath))
    return kAreaListUnopened;
  // A list kept elsewhere (named in AREA.DAT): its directory must be there.
  char listDirectory[kPathSize];
  strcpy(listDirectory, area.listPath);
  char* cut = strrchr(listDirectory, '\\');
  if (cut) {
    cut[1] = '\0';
    if (!directoryExists(listDirectory))
      return kAreaNoListDirectory;
  }
  return kAreaNoList;
}

// The names written to the new file, with /u: each file is written once,
// as its first entry (the one 4DOS shows; Double Commander shows the last).
WrittenNames writtenNames;

// /a: a listed file whose description says nothing.  Under /k its old
// entry's line, at the list line's place; else, or where the archive is
// newer than the old DESCRIPT.ION, its archive's line, after the counter.
// False when neither is there.
bool describeSilentEntry(AreaWriter* writer, OldDescriptions* old, const AreaEntry& area,
                         const RunSettings& settings, const LineEntry& entry, TextSpan diskName,
                         bool convertName, AreaResult* result) {
  int counter = silentLength(entry.description, settings);
  if (counter < 0)
    return false;
  OldEntry kept;
  bool hasOld = matchOldEntry(old, settings, entry.name, diskName, false, &kept);
  if ((!hasOld || newerThanOldFile(area, entry.name)) &&
      archiveLineOf(area, entry.name, settings)) {
    OldExtra extra = takeOldEntry(old, settings, entry.name, diskName);
    writeArchiveEntry(writer, entry.name, convertName, {entry.description.data, counter},
                      g_archiveLine, extra);
    ++result->fromArchives;
  } else if (hasOld) {
    takeOldEntry(old, settings, entry.name, diskName);
    writeKeptEntry(writer, *old, nullptr, oldName(kept), !old->utf8, kept.nameStart != 0,
                   restOfOld(kept), !old->utf8);
    ++result->kept;
  } else {
    return false;
  }
  ++result->written;
  result->columnsDropped += entry.columnsDropped;
  return true;
}

// /a: a listed file with no description at all.  Its archive's line at the
// list line's place, unless under /k an old entry of it stays (after the
// lists' entries) because the archive is no newer than the old file.
// False when nothing is written for it.
bool describeNameAlone(AreaWriter* writer, OldDescriptions* old, const AreaEntry& area,
                       const RunSettings& settings, const LineEntry& entry, bool convertName,
                       AreaResult* result) {
  noteListed(area, settings, entry.name);
  TextSpan none = {entry.name.data, 0};
  OldEntry kept;
  if (matchOldEntry(old, settings, entry.name, none, false, &kept) &&
      !newerThanOldFile(area, entry.name))
    return false;
  if (!archiveLineOf(area, entry.name, settings))
    return false;
  if (settings.utf8Output && writtenBefore(&writtenNames, entry.name)) {
    ++result->listedTwice;
    return true;
  }
  writeArchiveEntry(writer, entry.name, convertName, none, g_archiveLine,
                    takeOldEntry(old, settings, entry.name, none));
  ++result->written;
  ++result->fromArchives;
  return true;
}

// An entry is written: with /k after its old line's data is looked up.
void writeEntry(AreaWriter* writer, OldDescriptions* old, const AreaEntry& area,
                const RunSettings& settings, const LineEntry& entry, TextSpan diskName,
                bool convertName, AreaResult* result) {
  if (settings.utf8Output && writtenBefore(&writtenNames, entry.name)) {
    ++result->listedTwice;
    return;
  }
  if (describesArchives(settings)) {
    noteListed(area, settings, entry.name);
    if (describeSilentEntry(writer, old, area, settings, entry, diskName, convertName, result))
      return;
  }
  writeListEntry(writer, entry, takeOldEntry(old, settings, entry.name, diskName), convertName);
  ++result->written;
  result->columnsDropped += entry.columnsDropped;
}

// /a: a list line that is a name alone ("C.ZIP").  Counted as passed over
// unless its archive describes the file.
void describeListedAlone(AreaWriter* writer, OldDescriptions* old, const AreaEntry& area,
                         const RunSettings& settings, TextSpan line, char* spelling,
                         AreaResult* result) {
  LineEntry entry;
  int end = line.data[line.length - 1] == '\n' ? line.length - 1 : line.length;
  entry.name = {line.data, end};
  entry.description = {line.data + end, 0};
  entry.columnsDropped = false;
  bool convertName = true;
  if (!findListedFile(area, settings, &entry, spelling, &convertName) ||
      !describeNameAlone(writer, old, area, settings, entry, convertName, result))
    ++result->passedOver[kLineNameAlone];
}

// The plain loop's few lines under /a that may take an archive's line:
// called, not inlined into it.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void describePlainAlone(AreaWriter* writer, const AreaEntry& area, const RunSettings& settings,
                        TextSpan line, AreaResult* result) {
  static char spelling[kPathSize];  // Static: the MS-DOS stack is small.
  describeListedAlone(writer, nullptr, area, settings, line, spelling, result);
}

#if defined(__GNUC__)
__attribute__((noinline))
#endif
void writePlainSilentEntry(AreaWriter* writer, const AreaEntry& area,
                           const RunSettings& settings, const LineEntry& entry,
                           AreaResult* result) {
  writeEntry(writer, nullptr, area, settings, entry, {entry.name.data, 0}, true, result);
}

// The loop of a run without /m, /u and /k, nearly every run: each entry is
// written as its line is read, in the list's own bytes, and a name (read up
// to the first blank) never needs quotes.  Under /a the lines that leave a
// file without a description take the archives' way; the rest are written
// here, their names noted.
#if defined(__GNUC__)
// The reading, the line rule and the writing inlined into the one loop: the
// calls between them cost more than the work of a short line.
__attribute__((flatten))
#endif
void convertPlainLines(TextStream* list, AreaWriter* writer, const AreaEntry& area,
                       const RunSettings& settings, const ColumnRun* columns,
                       AreaResult* result) {
  TextStream* output = writer->stream;
  TextSpan line;
  LineEntry entry;
  bool archives = describesArchives(settings);
  while (!textAtEnd(list) && !textFailed(list)) {
    if (!readLineSpan(list, kMaxListLine, &line))
      continue;
    LineVerdict verdict = parseListLine(line, settings, &entry, columns);
    if (archives && verdict == kLineNameAlone) {
      describePlainAlone(writer, area, settings, line, result);
    } else if (verdict != kLineEntry) {
      if (verdict != kLineEmpty)
        ++result->passedOver[verdict];
    } else if (!(archives ? listedFileNoted(area, settings, entry.name)
                          : listedFileExists(area, settings, entry.name))) {
      ++result->notFound;
    } else if (archives && silentLength(entry.description, settings) >= 0) {
      writePlainSilentEntry(writer, area, settings, entry, result);
    } else {
      writeJoined(output, entry.name, ' ', entry.description);
      // Only a list's last line lacks its line end: the next list of a
      // shared directory must not run on from it.
      TextSpan text = entry.description;
      writer->lineEnded = text.length > 0 && text.data[text.length - 1] == '\n';
      writer->started = true;
      ++result->written;
      result->columnsDropped += entry.columnsDropped;
    }
  }
}

// The per-line loop: plain counters, nothing said per line.  With /m an
// entry is written once the line after its continuation lines is read.
void convertLines(TextStream* list, AreaWriter* writer, OldDescriptions* old,
                  const AreaEntry& area, const RunSettings& settings, const ColumnRun* columns,
                  AreaResult* result) {
  // Static: the MS-DOS stack is small.
  static JoinedEntry joined;
  // With /u the disk's spelling of a name; without it, for /k, the disk's
  // other name of a file (otherDiskName).
  static char spelling[kPathSize];
  TextSpan diskName = {spelling, 0};  // of the entry in hand
  bool convertName = true;            // its name is in the list's code page
  if (!settings.mergeContinuations && !settings.utf8Output && !old) {
    convertPlainLines(list, writer, area, settings, columns, result);
    return;
  }
  bool pending = false;  // `joined` holds an entry that lines may continue
  TextSpan line;
  LineEntry entry;
  while (!textAtEnd(list) && !textFailed(list)) {
    if (!readLineSpan(list, kMaxListLine, &line))
      continue;
    if (pending && isContinuationLine(line)) {
      addContinuation(&joined, line);
      continue;
    }
    if (pending) {
      writeEntry(writer, old, area, settings, finishJoined(&joined), diskName, convertName, result);
      pending = false;
    }
    LineVerdict verdict = parseListLine(line, settings, &entry, columns);
    if (verdict == kLineNameAlone && describesArchives(settings)) {
      describeListedAlone(writer, old, area, settings, line, spelling, result);
    } else if (verdict != kLineEntry) {
      if (verdict != kLineEmpty)
        ++result->passedOver[verdict];
    } else if (!findListedFile(area, settings, &entry, spelling, &convertName)) {
      ++result->notFound;
    } else {
      diskName.length = 0;
      if (old && !settings.utf8Output)  // with /u the name is the disk's already
        diskName = otherDiskName(area, entry.name, spelling);
      if (settings.mergeContinuations) {
        startJoined(&joined, entry);
        pending = true;
      } else {
        writeEntry(writer, old, area, settings, entry, diskName, convertName, result);
      }
    }
  }
  if (pending)
    writeEntry(writer, old, area, settings, finishJoined(&joined), diskName, convertName, result);
}

// Upper case of a to z, as DOS compares names.
char folded(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameText(const char* a, const char* b) {
  for (; folded(*a) == folded(*b); ++a, ++b)
    if (!*a)
      return true;
  return false;
}

// The list's name when it lies in its area's directory, else nullptr.
const char* nameInDirectory(const AreaEntry& area) {
  size_t length = strlen(area.directoryPath);
  for (size_t i = 0; i < length; ++i)
    if (folded(area.listPath[i]) != folded(area.directoryPath[i]))
      return nullptr;
  const char* name = area.listPath + length;
  return strchr(name, '\\') ? nullptr : name;
}

// Two areas of one directory name the same list: the same path, or the
// same name in the directory that they share, however its path is spelt.
bool sameList(const AreaEntry& a, const AreaEntry& b) {
  if (sameText(a.listPath, b.listPath))
    return true;
  const char* first = nameInDirectory(a);
  const char* second = nameInDirectory(b);
  return first && second && sameText(first, second);
}

// True when an earlier member of the group has the list of member `index`:
// it was read then.
bool listAlreadyRead(const AreaGroup& group, int16_t index) {
  // Static: the MS-DOS stack is small.
  static AreaEntry earlier, member;
  groupArea(group, index, &member);
  for (int16_t i = 0; i < index; ++i) {
    if (!inGroup(group, i))
      continue;
    groupArea(group, i, &earlier);
    if (sameList(earlier, member))
      return true;
  }
  return false;
}

// A list of the group as it is read: with /d the columns that it has.
struct ListColumns {
  ColumnRun run;
  bool read;  // false: the first reading, which decides them, failed
};

// Opens the list of member `index`.  A missing list of an area that is
// there is said and passed over (nullptr, `*outcome` kAreaNoList); any
// other failure is said and ends the group (nullptr, its outcome).
TextStream* openList(const AreaEntry& area, const RunSettings& settings, ListColumns* columns,
                     AreaOutcome* outcome) {
  // With /d the list is read once first to decide its columns: they are
  // the list's, not a line's, and each list of a shared directory has its
  // own maker's.  Nothing of it is kept but the counts.
  columns->run.count = 0;
  columns->read = !settings.dropColumns || decideListColumns(area.listPath, settings, &columns->run);
  TextStream* list = openText(area.listPath, "r");
  if (!list) {
    *outcome = whyNoList(area);
    // With /a a directory with no list is no failure: its archives are
    // described instead.
    if (*outcome != kAreaNoList || !settings.archiveDescriptions)
      reportFile("\nCan't find or open ", area.listPath, "");
  }
  return list;
}

// Reads the list at `listPath` to its end into the new DESCRIPT.ION, the
// names looked up in `area`'s directory.  False when it could not be read
// whole: the caller keeps the old DESCRIPT.ION.
bool readList(TextStream* list, const char* listPath, const ListColumns& columns,
              AreaWriter* writer, OldDescriptions* old, const AreaEntry& area,
              const RunSettings& settings, AreaResult* result) {
  // An entry from an earlier list that ended without a line end gets one.
  if (!writer->lineEnded) {
    writeChar(writer->stream, '\n');
    writer->lineEnded = true;
  }
  long dropped = result->columnsDropped;
  if (columns.read)
    convertLines(list, writer, old, area, settings, columns.run.count ? &columns.run : nullptr,
                 result);
  bool read = columns.read && !textFailed(list);
  closeText(list);
  if (!read) {
    reportFile("\nError reading ", listPath, "!");
    return false;
  }
  // /v names the kinds that the area's descriptions lost, from whichever
  // of its lists they were dropped.
  if (result->columnsDropped > dropped)
    addColumnKinds(&result->columns, columns.run);
  return true;
}

}  // namespace

AreaGroup soleArea(const AreaEntry& area) {
  AreaGroup group;
  memset(&group, 0, sizeof group);
  group.areas = &area;
  group.count = 1;
  addToGroup(&group, 0);
  return group;
}

int16_t groupLead(const AreaGroup& group) {
  for (int16_t i = 0; i < group.count; ++i)
    if (inGroup(group, i))
      return i;
  return -1;
}

AreaResult convertArea(const AreaEntry& area, const RunSettings& settings, bool firstArea) {
  return convertGroup(soleArea(area), settings, firstArea);
}

namespace {

void reportUnopened(const AreaEntry& area) {
  TextStream* out = standardOutput();
  writeText(out, "\nError opening ");
  writeDescriptionPath(out, area.directoryPath);
  writeText(out, "!");
}

// The first list of the group that is there, from member `*member` on;
// areas with no list yet add nothing.  nullptr when none is: the outcome
// says whether that ends the group (it is not kAreaNoList then).
TextStream* openFirstList(const AreaGroup& group, const RunSettings& settings,
                          ListColumns* columns, int16_t* member, AreaResult* result) {
  static AreaEntry other;  // Static: the MS-DOS stack is small.
  result->outcome = kAreaNoList;
  for (; *member < group.count; ++*member) {
    if (!inGroup(group, *member) || listAlreadyRead(group, *member))
      continue;
    result->about = *member;
    groupArea(group, *member, &other);
    TextStream* list = openList(other, settings, columns, &result->outcome);
    if (list || result->outcome != kAreaNoList)
      return list;
  }
  return nullptr;
}

// With /k the old DESCRIPT.ION is read whole first; one that can't be
// read, or has more than there is room for, stays as it is.  False when
// the area ends there (the outcome is set); else `*old` is the old file's
// entries, or nullptr without /k.
bool loadOldFile(const DescriptionFile& file, const RunSettings& settings,
                 OldDescriptions** old, AreaResult* result) {
  static OldDescriptions oldDescriptions;
  *old = nullptr;
  if (!file.pathFits || !settings.keepOldEntries)
    return true;
  OldLoad load = loadOldDescriptions(file.path, &oldDescriptions, settings.utf8Output);
  if (load == OldLoad::kTooLarge || load == OldLoad::kNoMemory || load == OldLoad::kUnreadable) {
    if (load == OldLoad::kTooLarge)
      reportFile("\nToo many descriptions to keep in ", file.path, "; it stays as it was.");
    else if (load == OldLoad::kNoMemory)
      reportOutOfMemory(file.path);
    else
      reportFile("\nError reading ", file.path, "!");
    result->outcome = load == OldLoad::kTooLarge   ? kAreaOldTooLarge
                      : load == OldLoad::kNoMemory ? kAreaOutOfMemory
                                                   : kAreaOldUnreadable;
    return false;
  }
  // One encoding for the whole file: UTF-8 entries kept without their
  // mark would read as the code page, and a later /u run would encode
  // them a second time.
  if (oldDescriptions.marked && !settings.utf8Output) {
    reportFile("\nThe old ", file.path, " is UTF-8: convert it with /u.");
    result->outcome = kAreaOldUtf8;
    return false;
  }
  // Unmarked, it is UTF-8 where its bytes are, as Double Commander reads it.
  if (settings.utf8Output && oldDescriptions.validUtf8)
    oldDescriptions.utf8 = true;
  *old = &oldDescriptions;
  return true;
}

// Reads `list`, the list of member `member`, and every later list of the
// group into the new DESCRIPT.ION.  A list that could not be read to its
// end would give a DESCRIPT.ION with the rest of its entries missing, or
// none at all: false, and the caller keeps the old one.  So does a later
// list that is there but can't be opened.
bool writeListsEntries(const AreaGroup& group, int16_t member, TextStream* list,
                       ListColumns* columns, AreaWriter* writer, OldDescriptions* old,
                       const AreaEntry& area, const RunSettings& settings,
                       AreaResult* result) {
  static AreaEntry other;  // Static: the MS-DOS stack is small.
  result->about = member;
  // The names of every list are looked up in the directory as the first
  // area names it, where DESCRIPT.ION is written.
  groupArea(group, member, &other);
  if (!readList(list, other.listPath, *columns, writer, old, area, settings, result)) {
    result->outcome = kAreaReadFailed;
    return false;
  }
  for (++member; member < group.count; ++member) {
    if (!inGroup(group, member) || listAlreadyRead(group, member))
      continue;
    AreaOutcome why = kAreaNoList;
    result->about = member;
    groupArea(group, member, &other);
    list = openList(other, settings, columns, &why);
    if (!list && why != kAreaNoList) {
      result->outcome = why;
      return false;
    }
    if (list && !readList(list, other.listPath, *columns, writer, old, area, settings, result)) {
      result->outcome = kAreaReadFailed;
      return false;
    }
  }
  return true;
}

// With /u: where a kept entry's file is, and the name it is written
// under.  False for a file known gone, or one written already; else
// `*spelling` is the disk's spelling where one was found (nullptr to write
// the old name) and `*convertName` whether the name is in the code page.
bool placeKeptUtf8Entry(const AreaEntry& area, const RunSettings& settings,
                        const OldDescriptions& old, OldPiece name, const char** spelling,
                        bool* convertName) {
  static char found[kPathSize];
  int where = 1;  // a name too long to copy is longer than any path
  TextSpan written = {g_oldName, 0};
  if (name.length <= sizeof g_oldName) {
    copyOld(old, name, g_oldName);
    written.length = static_cast<int>(name.length);
    where = findKeptFile(area, settings, old, written, found);
  }
  if (where < 0)
    return false;
  if (where == 0) {
    *spelling = found;
    *convertName = nameForm() == kNamesInCodePage;
    written = {found, static_cast<int>(strlen(found))};
  }
  return written.length == 0 || !writtenBefore(&writtenNames, written);
}

// /a: a kept entry's file is one the directory step passes over; where
// it is an archive newer than the old DESCRIPT.ION, the old entry
// described an earlier upload of its name, and the archive's line is
// written in its place instead (true).
bool replaceKeptEntry(AreaWriter* writer, const OldDescriptions& old, const OldEntry& kept,
                      const AreaEntry& area, const RunSettings& settings, const char* spelling,
                      bool convertName, AreaResult* result) {
  // The old name in g_oldName, where it fitted (oldFileExists and
  // placeKeptUtf8Entry copied it there).
  OldPiece piece = oldName(kept);
  if (!spelling && piece.length > sizeof g_oldName)
    return false;
  TextSpan name = spelling ? TextSpan{spelling, static_cast<int>(strlen(spelling))}
                           : TextSpan{g_oldName, static_cast<int>(piece.length)};
  noteListed(area, settings, name);
  if (!newerThanOldFile(area, name) || !archiveLineOf(area, name, settings))
    return false;
  writeArchiveEntry(writer, name, convertName, {name.data, 0}, g_archiveLine,
                    {&old, oldExtra(kept)});
  ++result->fromArchives;
  return true;
}

// What the list does not describe stays, in its old order, while its
// file is there; with /u under the name the disk gives it, once.
void writeKeptEntries(AreaWriter* writer, const OldDescriptions& old, const AreaEntry& area,
                      const RunSettings& settings, AreaResult* result) {
  for (int i = 0; i < old.count; ++i) {
    OldEntry kept = oldEntry(old, i);
    if (kept.described)
      continue;
    OldPiece name = oldName(kept);
    uint32_t nameEnd = kept.nameStart + kept.nameLength + kept.nameStart;
    OldPiece rest = {kept.line + nameEnd, kept.length - nameEnd};
    bool convertName = !old.utf8;
    const char* spelling = nullptr;  // the disk's, where it was found
    if (!settings.utf8Output ? !oldFileExists(area, settings, old, name)
                             : !placeKeptUtf8Entry(area, settings, old, name, &spelling,
                                                   &convertName))
      continue;
    ++result->written;
    if (describesArchives(settings) && replaceKeptEntry(writer, old, kept, area, settings,
                                                        spelling, convertName, result))
      continue;
    writeKeptEntry(writer, old, spelling, name, convertName, kept.nameStart != 0, rest,
                   !old.utf8);
    ++result->kept;
  }
}

// Whether a file of the directory is one that a list could have named and
// did not: not FILES.BBS or DESCRIPT.ION, nor a name that is no file; 8.3
// without /u, up to 79 characters with it; no control character or
// backslash, and no quote in a name that must be quoted.
bool unlistedName(const char* name, int length, void* context) {
  const RunSettings& settings = *static_cast<const RunSettings*>(context);
  TextSpan span = {name, length};
  bool blank = memchr(name, ' ', length) != nullptr;
  for (int i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F || c == '\\' || (blank && c == '"'))
      return false;
  }
  return !sameText(name, "files.bbs") && !sameText(name, kDescriptionName) &&
         !namesNoFile(span, !settings.utf8Output) && !writtenAlready(listedNames, span);
}

// The name of a directory's file as DESCRIPT.ION gives it: under /u where
// names are wide characters (Windows), the UTF-8 of the wide name, as a
// file manager finds the file by it; else as the listing spelt it.
TextSpan writtenName(const AreaEntry& area, const RunSettings& settings, TextSpan name) {
  static char spelling[kPathSize];  // Static: the MS-DOS stack is small.
  char path[kPathSize];
  if (!settings.utf8Output || nameForm() != kNamesWide || !areaPath(area, name, path) ||
      !findUtf8Name(path, spelling))
    return name;
  return {spelling, static_cast<int>(strlen(spelling))};
}

// /a: the files of the directory that no list named and no kept entry
// describes, each with its archive's line, after everything else, in the
// byte order of their names.
void writeArchiveEntries(AreaWriter* writer, const AreaEntry& area, const RunSettings& settings,
                         AreaResult* result) {
  static DirectoryNames names;  // Static: the MS-DOS stack is small.
  startDirectoryNames(&names);
  RunSettings context = settings;
  while (nextNameBatch(area.directoryPath, unlistedName, &context, &names) && names.count > 0) {
    for (int i = 0; i < names.count; ++i) {
      const char* name = batchName(names, i);
      TextSpan span = {name, static_cast<int>(strlen(name))};
      if (!archiveLineOf(area, span, settings))
        continue;
      writeArchiveEntry(writer, writtenName(area, settings, span), nameForm() == kNamesInCodePage,
                        {name, 0}, g_archiveLine, {nullptr, {0, 0}});
      ++result->written;
      ++result->fromArchives;
    }
  }
}

// A directory with no list: whether anything may be written to its
// DESCRIPT.ION, old entries under /k, or the line of one archive at least
// (read again later; what it said of unreadable archives is forgotten).
bool somethingToWrite(const OldDescriptions* old, const AreaEntry& area,
                      const RunSettings& settings) {
  if (old && old->count > 0)
    return true;
  if (!describesArchives(settings))
    return false;
  DirectoryListing listing;
  if (openFileListing(area.directoryPath, &listing) != kListingOpen)
    return false;
  static char name[kListedNameSize];  // Static: the MS-DOS stack is small.
  RunSettings context = settings;
  bool found = false;
  while (!found && nextListedFile(&listing, name) == kListedFile) {
    int length = static_cast<int>(strlen(name));
    found = length < kPathSize && unlistedName(name, length, &context) &&
            archiveLineOf(area, {name, length}, settings);
  }
  closeFileListing(&listing);
  startUnreadable(&g_unreadable);
  return found;
}

// The new DESCRIPT.ION replaces the old one only if it was written whole;
// after a failed write (a full disk) the old one stays as it was.
// The new file is hidden before it takes the old one's place where the
// host can do so through its handle; an empty one is deleted.
// Another program that changed the old file meanwhile leaves it as it made
// it: said only where the area is not made again (`lastTry`).
// What became of the area once its new file was closed (`closed`, as
// closeText answered; `hidden`, as hideText did).  With `notEmpty` the
// file is known to hold something (one that waited in a batch: the host
// holds back no empty file), and its size is not asked.
AreaOutcome closedOutcome(int closed, bool written, int hidden, const char* descriptionPath,
                          bool lastTry, bool notEmpty = false) {
  if (kOldFileMayChange && closed == kTextOldChanged && written) {
    if (lastTry)
      reportFile("\nCan't replace ", descriptionPath, ": another program keeps changing it!");
    return kAreaOldChanged;
  }
  if (closed == kTextNotPlaced && written) {
    reportFile("\nCan't replace ", descriptionPath, "!");
    return kAreaNotPlaced;
  }
  if (closed != kTextClosed || !written) {
    reportFile("\nError writing ", descriptionPath, "!");
    return kAreaWriteFailed;
  }
  long long size = 1;
  if (!notEmpty && fileSize(descriptionPath, &size) != 0)
    return kAreaSizeUnknown;  // can't tell empty from full: delete nothing
  if (size != 0 && hidden == kTextHideByPath)
    return hideFile(descriptionPath) == 0 ? kAreaWritten : kAreaHideFailed;
  if (size != 0) {
    if (hidden != kTextHidden)
      reportHidingFailed();
    return hidden == kTextHidden ? kAreaWritten : kAreaHideFailed;
  }
  return deleteFile(descriptionPath) == 0 ? kAreaEmptyDeleted : kAreaDeleteFailed;
}

#if !defined(BLURBIT_MSDOS)
// How the new file of the area that began to wait last was hidden.
int g_hiddenWhileWaiting;
#endif

AreaOutcome finishDescriptionFile(TextStream* output, const char* descriptionPath,
                                  bool lastTry) {
  bool written = flushText(output) == 0;
  int hidden = written ? hideText(output) : kTextHideFailed;
  int closed = closeText(output);
#if !defined(BLURBIT_MSDOS)
  // Its end comes when the batch it waits in is settled (finishWaitingArea).
  if (closed == kTextWaiting) {
    g_hiddenWhileWaiting = hidden;
    return kAreaWaiting;
  }
#endif
  return closedOutcome(closed, written, hidden, descriptionPath, lastTry);
}

// Opens the new DESCRIPT.ION: nullptr, the outcome set and said, when it
// can't be.
TextStream* openDescriptionFile(const DescriptionFile& file, const AreaEntry& area,
                                AreaResult* result) {
  TextStream* output = file.pathFits ? openText(file.path, "w") : nullptr;
  if (!output) {
    reportUnopened(area);
    result->outcome = file.pathFits && isReadOnly(file.path) ? kAreaReadOnly : kAreaUnopened;
  }
  return output;
}

void closeList(TextStream* list) {
  if (list)
    closeText(list);
}

// Once the lists are open: the directory must be there, and under /k the
// old DESCRIPT.ION is loaded (`*old`) before the new one is opened.
// nullptr, the outcome set and the list closed, when the area ends before
// anything is written.
TextStream* openAreaOutput(const AreaEntry& area, const DescriptionFile& file,
                           const RunSettings& settings, TextStream* list, bool archivesAlone,
                           OldDescriptions** old, AreaResult* result) {
  TextStream* output = nullptr;
  // A list named elsewhere opens although the directory is a file or a
  // device: nothing is written there.
  if (!directoryExists(area.directoryPath)) {
    reportUnopened(area);
    result->outcome = kAreaNoDirectory;
  } else if (loadOldFile(file, settings, old, result)) {
    startWrittenNames(&writtenNames);
    if (kReadsArchives) {
      startWrittenNames(&listedNames);
      startListedNames();
      startUnreadable(&g_unreadable);
    }
    // A directory with no list where nothing is to be written is left as
    // it is: not even a temporary file goes there (a CD-ROM's folder is
    // read-only).
    if (archivesAlone && !somethingToWrite(*old, area, settings))
      result->outcome = kAreaNoList;
    else
      output = openDescriptionFile(file, area, result);
  }
  if (!output)
    closeList(list);
  return output;
}

AreaResult convertGroupInRoom(const AreaGroup& group, const RunSettings& settings,
                              bool firstArea, bool lastTry) {
  AreaResult result;
  memset(&result, 0, sizeof result);
  int16_t lead = groupLead(group);
  if (lead < 0) {
    result.outcome = kAreaNoList;
    return result;
  }
  // A copy of the lead.  Static: the MS-DOS stack is small.
  static AreaEntry area;
  groupArea(group, lead, &area);

  ListColumns columns;
  int16_t member = lead;
  TextStream* list = openFirstList(group, settings, &columns, &member, &result);
  result.about = lead;
  // With /a a directory with no list yet is described by its archives.
  bool archivesAlone = !list && result.outcome == kAreaNoList && settings.archiveDescriptions &&
                       directoryExists(area.directoryPath);
  if (!list && !archivesAlone)
    return result;

  DescriptionFile file;
  describeFileOf(area, &file);
  OldDescriptions* old = nullptr;
  TextStream* output = openAreaOutput(area, file, settings, list, archivesAlone, &old, &result);
  if (!output)
    return result;
  if (firstArea)
    writeText(standardOutput(), "\nFinding/writing descriptions...");
  AreaWriter writer = {output, settings.utf8Output ? codePageTable(settings.codePage) : nullptr,
                       false, true};
  if (list && !writeListsEntries(group, member, list, &columns, &writer, old, area, settings,
                                 &result)) {
    abandonText(output);
    return result;
  }
  result.about = lead;
  if (old)
    writeKeptEntries(&writer, *old, area, settings, &result);
  if (describesArchives(settings))
    writeArchiveEntries(&writer, area, settings, &result);
  result.unreadableArchives = kReadsArchives ? g_unreadable.count : 0;
  // With /u each file once: a name that could not be noted may have been
  // written twice, and such a file never takes the old one's place.
  if (writtenNames.full) {
    abandonText(output);
    reportOutOfMemory(file.path);
    result.outcome = kAreaOutOfMemory;
    return result;
  }
  // A directory with no list where nothing came of the old entries: its
  // DESCRIPT.ION stays as it was.
  if (archivesAlone && !writer.started) {
    abandonText(output);
    result.outcome = kAreaNoList;
    return result;
  }
  result.outcome = finishDescriptionFile(output, file.path, lastTry);
#if !defined(BLURBIT_MSDOS)
  result.hiddenWhileWaiting = g_hiddenWhileWaiting;
#endif
  return result;
}

}  // namespace

const char* unreadableArchiveNames(long* named) {
  *named = kReadsArchives ? g_unreadable.named : 0;
  return kReadsArchives ? g_unreadable.names : "";
}

#if !defined(BLURBIT_MSDOS)
namespace {

// convertGroup's tries from the try `again` on (from 1: the first one
// found the old file changed).
AreaResult convertGroupAgain(const AreaGroup& group, const RunSettings& settings,
                             AreaResult result, int again) {
  uint32_t mark = farMark();
  // The old DESCRIPT.ION changed while the new one was made (a sysop's
  // editor saved it): made again from the list, and under /k from what the
  // other program left, so that nothing it wrote is lost.
  for (; again < kTries && result.outcome == kAreaOldChanged; ++again) {
    // What the host knew of the area's files may have changed with it.
    areaFinished();
    result = convertGroupInRoom(group, settings, false, again + 1 == kTries);
    farRelease(mark);
  }
  return result;
}

}  // namespace

AreaResult finishWaitingArea(const AreaGroup& group, const RunSettings& settings,
                             AreaResult waited, int closed) {
  static AreaEntry area;  // Static, as elsewhere here.
  groupArea(group, groupLead(group), &area);
  DescriptionFile file;
  describeFileOf(area, &file);
  waited.outcome =
      closedOutcome(closed, true, waited.hiddenWhileWaiting, file.path, false, true);
  return convertGroupAgain(group, settings, waited, 1);
}
#endif

AreaResult convertGroup(const AreaGroup& group, const RunSettings& settings, bool firstArea) {
  // What the area takes of the far room (/k's old DESCRIPT.ION) goes back
  // when it is done.
  uint32_t mark = farMark();
  AreaResult result = convertGroupInRoom(group, settings, firstArea, !kOldFileMayChange);
  farRelease(mark);
#if !defined(BLURBIT_MSDOS)
  result = convertGroupAgain(group, settings, result, 1);
#endif
  return result;
}
