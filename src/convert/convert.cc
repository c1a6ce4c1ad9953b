#include "convert/convert.h"

#include <string.h>

#include "convert/code_page.h"
#include "convert/continuation.h"
#include "convert/old_descriptions.h"

namespace {

const char kDescriptionName[] = "descript.ion";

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

void put(AreaWriter* w, TextSpan text, bool convert) {
  if (w->utf8 && convert)
    writeUtf8(w->stream, w->utf8, text);
  else
    writeBytes(w->stream, text.data, text.length);
}

// The name, one blank and the description; with /k, the old line's data
// from its first Ctrl-D on goes before the line end.
void writeListEntry(AreaWriter* w, const LineEntry& entry, TextSpan extra) {
  startLine(w);
  int body = entry.description.length;
  bool lineEnd = body > 0 && entry.description.data[body - 1] == '\n';
  w->lineEnded = lineEnd;
  // A name as the disk spells it may hold a blank (a long name that a
  // short one in the list stands for): quoted, as the file managers read it.
  bool quoted = memchr(entry.name.data, ' ', entry.name.length) != nullptr;
  if (extra.length == 0 && !quoted &&
      (!w->utf8 || (isPlainAscii(entry.name) && isPlainAscii(entry.description)))) {
    writeDescriptionLine(w->stream, entry);  // the usual line, in one call
    return;
  }
  if (quoted)
    writeChar(w->stream, '"');
  put(w, entry.name, true);
  if (quoted)
    writeChar(w->stream, '"');
  writeChar(w->stream, ' ');
  put(w, {entry.description.data, body - (lineEnd ? 1 : 0)}, true);
  put(w, extra, false);
  if (lineEnd)
    writeChar(w->stream, '\n');
}

// An old entry kept as it stands, converted when it was in the list's code
// page and the new file is UTF-8.
void writeKeptEntry(AreaWriter* w, TextSpan line, bool convert) {
  startLine(w);
  if (!w->lineEnded)
    writeChar(w->stream, '\n');
  put(w, line, convert);
  writeChar(w->stream, '\n');
  w->lineEnded = true;
}

// Whether an old entry's file is still there.  A name whose path can't be
// tested is kept: a description is dropped only for a file known gone.
bool oldFileExists(const AreaEntry& area, const RunSettings& settings, TextSpan name) {
  char path[kPathSize];
  return settings.skipExistenceCheck || !areaPath(area, name, path) || pathExists(path);
}

// Whether the entry's file is there.  With /u its name becomes the disk's
// spelling, kept in `spelling` (room for kPathSize).
bool findListedFile(const AreaEntry& area, const RunSettings& settings, LineEntry* entry,
                    char* spelling) {
  TextSpan name = entry->name;
  if (!settings.utf8Output || settings.skipExistenceCheck ||
      memchr(name.data, '\\', name.length) || memchr(name.data, '/', name.length))
    return listedFileExists(area, settings, name);
  char path[kPathSize];
  if (!areaPath(area, name, path) || !findName(path, spelling))
    return false;
  entry->name = {spelling, static_cast<int>(strlen(spelling))};
  return true;
}

// With /k: the old entry of the file that `entry` describes is described
// anew; gives the old line's data from its Ctrl-D on, or nothing.
TextSpan takeOldEntry(OldDescriptions* old, const RunSettings& settings, TextSpan name) {
  TextSpan none = {name.data, 0};
  if (!old)
    return none;
  // Names compare as the files spell them: a UTF-8 file's in UTF-8.
  const unsigned char* utf8 =
      settings.utf8Output && old->utf8 ? codePageTable(settings.codePage) : nullptr;
  const OldEntry* match = describeOld(old, name, utf8);
  return match ? oldExtra(*old, *match) : none;
}

}  // namespace

bool listedFileExists(const AreaEntry& area, const RunSettings& settings, TextSpan name) {
  if (settings.skipExistenceCheck)
    return true;
  char path[kPathSize];
  return areaPath(area, name, path) && pathExists(path);
}

void writeDescriptionLine(TextStream* output, const LineEntry& entry) {
  writeJoined(output, entry.name, ' ', entry.description);
}

int hideFile(const char* path) {
  if (!pathExists(path))
    return 0;
  if (setHidden(path) != 0) {
    writeText(standardOutput(), "Error hiding file!\n");
    return 1;
  }
  return 0;
}

bool directoryExists(const char* path) {
  char directory[kPathSize];
  size_t length = strlen(path);
  if (length > static_cast<size_t>(kPathSize - 1))
    return false;
  memcpy(directory, path, length + 1);
  // "X:\" and "\" name a root and keep their backslash.
  bool root = length == 1 || (length == 3 && directory[1] == ':');
  if (length > 0 && directory[length - 1] == '\\' && !root)
    directory[length - 1] = '\0';
  return directory[0] != '\0' && pathExists(directory);
}

namespace {

// Why a list could not be opened: a missing FILES.BBS in a directory that
// is there is a new area, not a failure.
AreaOutcome whyNoList(const AreaEntry& area) {
  if (pathExists(area.listPath))
    return kAreaListUnopened;
  if (!directoryExists(area.directoryPath))
    return kAreaNoDirectory;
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

// An entry is written: with /k after its old line's data is looked up.
void writeEntry(AreaWriter* writer, OldDescriptions* old, const RunSettings& settings,
                const LineEntry& entry, AreaResult* result) {
  writeListEntry(writer, entry, takeOldEntry(old, settings, entry.name));
  ++result->written;
  result->columnsDropped += entry.columnsDropped;
}

// The loop of a run without /m, /u and /k, nearly every run: each entry is
// written as its line is read, in the list's own bytes, and a name (read up
// to the first blank) never needs quotes.
#if defined(__GNUC__)
// The reading, the line rule and the writing inlined into the one loop: the
// calls between them cost more than the work of a short line.
__attribute__((flatten))
#endif
void convertPlainLines(TextStream* list, TextStream* output, const AreaEntry& area,
                       const RunSettings& settings, const ColumnRun* columns,
                       AreaResult* result) {
  TextSpan line;
  LineEntry entry;
  while (!textAtEnd(list) && !textFailed(list)) {
    if (!readLineSpan(list, kMaxListLine, &line))
      continue;
    LineVerdict verdict = parseListLine(line, settings, &entry, columns);
    if (verdict != kLineEntry) {
      if (verdict != kLineEmpty)
        ++result->passedOver[verdict];
    } else if (!listedFileExists(area, settings, entry.name)) {
      ++result->notFound;
    } else {
      writeDescriptionLine(output, entry);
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
  static char spelling[kPathSize];
  if (!settings.mergeContinuations && !settings.utf8Output && !old) {
    convertPlainLines(list, writer->stream, area, settings, columns, result);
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
      writeEntry(writer, old, settings, finishJoined(&joined), result);
      pending = false;
    }
    LineVerdict verdict = parseListLine(line, settings, &entry, columns);
    if (verdict != kLineEntry) {
      if (verdict != kLineEmpty)
        ++result->passedOver[verdict];
    } else if (!findListedFile(area, settings, &entry, spelling)) {
      ++result->notFound;
    } else if (settings.mergeContinuations) {
      startJoined(&joined, entry);
      pending = true;
    } else {
      writeEntry(writer, old, settings, entry, result);
    }
  }
  if (pending)
    writeEntry(writer, old, settings, finishJoined(&joined), result);
}

}  // namespace

AreaResult convertArea(const AreaEntry& area, const RunSettings& settings, bool firstArea) {
  TextStream* out = standardOutput();
  AreaResult result;
  memset(&result, 0, sizeof result);

  // With /d the list is read once first to decide its columns: they are
  // the list's, not a line's.  Nothing of it is kept but the counts.
  bool columnsRead =
      !settings.dropColumns || decideListColumns(area.listPath, settings, &result.columns);

  TextStream* list = openText(area.listPath, "r");
  if (!list) {
    reportFile("\nCan't find or open ", area.listPath, "");
    result.outcome = whyNoList(area);
    return result;
  }

  char descriptionPath[kPathSize];
  bool pathFits = strlen(area.directoryPath) + strlen(kDescriptionName) <= kPathSize - 1;
  if (pathFits) {
    strcpy(descriptionPath, area.directoryPath);
    strcat(descriptionPath, kDescriptionName);
  }

  // With /k the old DESCRIPT.ION is read whole first; one that can't be
  // read, or has more than there is room for, stays as it is.
  static OldDescriptions oldDescriptions;
  OldDescriptions* old = nullptr;
  if (pathFits && settings.keepOldEntries) {
    OldLoad load = loadOldDescriptions(descriptionPath, &oldDescriptions);
    if (load == OldLoad::kTooLarge || load == OldLoad::kUnreadable) {
      if (load == OldLoad::kTooLarge)
        reportFile("\nToo many descriptions to keep in ", descriptionPath,
                   "; it stays as it was.");
      else
        reportFile("\nError reading ", descriptionPath, "!");
      closeText(list);
      result.outcome = load == OldLoad::kTooLarge ? kAreaOldTooLarge : kAreaOldUnreadable;
      return result;
    }
    old = &oldDescriptions;
  }

  TextStream* output = pathFits ? openText(descriptionPath, "w") : nullptr;
  if (!output) {
    writeText(out, "\nError opening ");
    writeDescriptionPath(out, area.directoryPath);
    writeText(out, "!");
    closeText(list);
    result.outcome = pathFits && isReadOnly(descriptionPath) ? kAreaReadOnly : kAreaUnopened;
    return result;
  }

  if (firstArea)
    writeText(out, "\nFinding/writing descriptions...");
  AreaWriter writer = {output, settings.utf8Output ? codePageTable(settings.codePage) : nullptr,
                       false, true};
  if (columnsRead)
    convertLines(list, &writer, old, area, settings,
                 result.columns.count > 0 ? &result.columns : nullptr, &result);
  bool listRead = columnsRead && !textFailed(list);
  closeText(list);

  // A list that could not be read to its end would give a DESCRIPT.ION
  // with the rest of its entries missing, or none at all: keep the old one.
  if (!listRead) {
    abandonText(output);
    reportFile("\nError reading ", area.listPath, "!");
    result.outcome = kAreaReadFailed;
    return result;
  }

  // What the list does not describe stays, in its old order, while its
  // file is there.
  for (int i = 0; old && i < old->count; ++i) {
    const OldEntry& kept = old->entries[i];
    if (!kept.described && oldFileExists(area, settings, oldName(*old, kept))) {
      writeKeptEntry(&writer, oldLine(*old, kept), !old->utf8);
      ++result.written;
      ++result.kept;
    }
  }

  // The new DESCRIPT.ION replaces the old one only if it was written whole;
  // after a failed write (a full disk) the old one stays as it was.
  bool written = flushText(output) == 0;
  if (closeText(output) != 0 || !written) {
    reportFile("\nError writing ", descriptionPath, "!");
    result.outcome = kAreaWriteFailed;
    return result;
  }

  long long size;
  if (fileSize(descriptionPath, &size) != 0) {
    result.outcome = kAreaSizeUnknown;  // can't tell empty from full: delete nothing
  } else if (size != 0) {
    result.outcome = hideFile(descriptionPath) == 0 ? kAreaWritten : kAreaHideFailed;
  } else {
    result.outcome = deleteFile(descriptionPath) == 0 ? kAreaEmptyDeleted : kAreaDeleteFailed;
  }
  return result;
}
