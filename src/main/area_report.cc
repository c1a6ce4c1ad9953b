#include "main/area_report.h"

#include <string.h>

#include "convert/archive_text.h"
#include "platform/platform.h"

namespace {

// Room for the digits of a long and its sign.
const int kNumberSize = 12;

void writeNumber(TextStream* out, long n) {
  char digits[kNumberSize];
  int at = kNumberSize - 1;
  digits[at] = '\0';
  unsigned long value = n < 0 ? 0ul - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (n < 0)
    digits[--at] = '-';
  writeText(out, digits + at);
}

// "1 description", "2 descriptions".
void writeCount(TextStream* out, long n, const char* one, const char* many) {
  writeNumber(out, n);
  writeText(out, " ");
  writeText(out, n == 1 ? one : many);
}

void writeDescriptionPath(TextStream* out, const AreaEntry& area) {
  writeText(out, area.directoryPath);
  writeText(out, "descript.ion");
}

// "<directory> does not exist", and a word on its drive when even the
// drive's root is missing: an area on a drive that is not defined.
void writeMissingDirectory(TextStream* out, const char* path) {
  writeText(out, path);
  writeText(out, " does not exist");
  char letter = path[0];
  bool hasDrive = ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) &&
                  path[1] == ':';
  if (hasDrive) {
    char root[4] = {letter, ':', '\\', '\0'};
    if (!pathExists(root)) {
      char drive[3] = {letter, ':', '\0'};
      writeText(out, " (is drive ");
      writeText(out, drive);
      writeText(out, " defined?)");
    }
  }
}

// The directory part of a list kept elsewhere, with its final backslash.
void writeListDirectory(TextStream* out, const char* listPath) {
  char directory[kPathSize];
  strcpy(directory, listPath);
  char* cut = strrchr(directory, '\\');
  if (cut)
    cut[1] = '\0';
  writeMissingDirectory(out, directory);
}

// The outcomes said as a path and a phrase: DESCRIPT.ION's path, or the
// list's.  The table lies in the MS-DOS build's one data segment, where
// every byte counts: the outcome takes a byte, and the ending that most
// phrases share is kept once.
struct Phrase {
  unsigned char outcome;  // an AreaOutcome
  bool aboutList;
  bool leftAsItWas;       // the phrase goes on with kLeftAsItWas
  const char* text;
};

const char kLeftAsItWas[] = " was left as it was";

const Phrase kPhrases[] = {
    {kAreaEmptyDeleted, false, false, " deleted: no listed file exists"},
    {kAreaNoList, true, false, " does not exist yet: nothing to do"},
    {kAreaListUnopened, true, false, " is there but can't be read"},
    {kAreaReadOnly, false, true, " is read-only and"},
    {kAreaOldTooLarge, false, true, " holds too many descriptions to keep and"},
    {kAreaOutOfMemory, false, true, " needs more memory than is free and"},
    {kAreaOldUnreadable, false, true, " could not be read to keep its entries and"},
    {kAreaOldUtf8, false, true, " is UTF-8 and, without /u,"},
    {kAreaUnopened, false, true, " can't be created; the old one, if any,"},
    {kAreaReadFailed, true, true, " could not be read to its end; DESCRIPT.ION"},
    {kAreaWriteFailed, false, true, " could not be written whole; the old one"},
    {kAreaNotPlaced, false, true, " could not take the old one's place, which"},
    {kAreaDeleteFailed, false, false, " came out empty but could not be deleted"},
    {kAreaSizeUnknown, false, false,
     " was written, but its size can't be read: neither hidden nor deleted"},
#if !defined(BLURBIT_MSDOS)
    {kAreaOldChanged, false, false, " was changed by another program each time it was made, and"
     " left as that program wrote it"},
#endif
};

// `listArea`: the area whose list the outcome names.
void writeOutcome(TextStream* out, const AreaEntry& area, const AreaEntry& listArea,
                  const AreaResult& result) {
  switch (result.outcome) {
    case kAreaWritten:
    case kAreaHideFailed:
      writeCount(out, result.written, "description", "descriptions");
      writeText(out, " written to ");
      writeDescriptionPath(out, area);
      if (result.kept != 0) {
        writeText(out, ", ");
        writeNumber(out, result.kept);
        writeText(out, " of them kept from the old one");
      }
      if (kReadsArchives && result.fromArchives != 0) {
        writeText(out, result.kept != 0 ? ", " : ", of them ");
        writeNumber(out, result.fromArchives);
        writeText(out, " from archives");
      }
      if (result.outcome == kAreaHideFailed)
        writeText(out, ", which could not be hidden");
      return;
    case kAreaNoDirectory:
      writeMissingDirectory(out, area.directoryPath);
      return;
    case kAreaNoListDirectory:
      writeListDirectory(out, listArea.listPath);
      return;
    default:
      break;
  }
  for (const Phrase& phrase : kPhrases) {
    if (phrase.outcome != static_cast<unsigned char>(result.outcome))
      continue;
    if (phrase.aboutList)
      writeText(out, listArea.listPath);
    else
      writeDescriptionPath(out, area);
    writeText(out, phrase.text);
    if (phrase.leftAsItWas)
      writeText(out, kLeftAsItWas);
    return;
  }
}

// "sizes and dates dropped from 255 descriptions": the kinds of the
// columns dropped, each once, in the order in which the lists give them.
void writeColumnsDropped(TextStream* out, const AreaResult& result) {
  static const char* const kKindNames[kColumnKinds] = {"dates", "times", "sizes"};
  const ColumnRun& kinds = result.columns;
  writeText(out, "\n");
  for (int k = 0; k < kinds.count; ++k) {
    writeText(out, k == 0 ? "" : k == kinds.count - 1 ? " and " : ", ");
    writeText(out, kKindNames[kinds.kinds[k]]);
  }
  writeText(out, " dropped from ");
  writeCount(out, result.columnsDropped, "description", "descriptions");
}

// "2 archives could not be read: A.ARJ (no reader for ARJ), B.ZIP
// (damaged)", and how many more past those named.
void writeUnreadableArchives(TextStream* out, long count) {
  long named = 0;
  const char* names = unreadableArchiveNames(&named);
  writeText(out, "\n");
  writeCount(out, count, "archive", "archives");
  writeText(out, " could not be read");
  if (named == 0)
    return;
  writeText(out, ": ");
  writeText(out, names);
  if (count > named) {
    writeText(out, ", and ");
    writeNumber(out, count - named);
    writeText(out, " more");
  }
}

// ", " before every part but the first.
void writePart(TextStream* out, bool* first, long n, const char* one, const char* many) {
  if (n == 0)
    return;
  writeText(out, *first ? "" : ", ");
  *first = false;
  writeCount(out, n, one, many);
}

// " (areas 2 and 5 of those found share this directory)": the areas by
// their places in the list of areas found, from 1.
void writeMembers(TextStream* out, const AreaGroup& group) {
  int16_t members = 0;
  for (int16_t i = 0; i < group.count; ++i)
    members = static_cast<int16_t>(members + (inGroup(group, i) ? 1 : 0));
  if (members < 2)
    return;
  writeText(out, " (areas ");
  int16_t said = 0;
  for (int16_t i = 0; i < group.count; ++i) {
    if (!inGroup(group, i))
      continue;
    if (said > 0)
      writeText(out, said == members - 1 ? " and " : ", ");
    writeNumber(out, i + 1);
    ++said;
  }
  writeText(out, " of those found share this directory)");
}

}  // namespace

void reportArea(const AreaEntry& area, const AreaResult& result, bool longNames) {
  AreaResult sole = result;
  sole.about = 0;
  reportGroup(soleArea(area), sole, longNames);
}

void reportGroup(const AreaGroup& group, const AreaResult& result, bool longNames) {
  TextStream* out = standardOutput();
  int16_t lead = groupLead(group);
  if (lead < 0)
    return;
  writeText(out, "\n");
  int16_t about = result.about >= 0 && result.about < group.count ? result.about : lead;
  // Static: the MS-DOS stack is small.
  static AreaEntry leading, named;
  groupArea(group, lead, &leading);
  groupArea(group, about, &named);
  writeOutcome(out, leading, named, result);
  writeMembers(out, group);
  bool written = result.outcome == kAreaWritten || result.outcome == kAreaHideFailed;
  if (written && result.columnsDropped > 0)
    writeColumnsDropped(out, result);
  if (kReadsArchives && result.unreadableArchives > 0)
    writeUnreadableArchives(out, result.unreadableArchives);
  const long* passed = result.passedOver;
  long total = result.notFound + result.listedTwice;
  for (int i = 0; i < kLineEmpty; ++i)
    total += passed[i];
  if (total == 0)
    return;
  writeText(out, "\n");
  writeCount(out, total, "list line", "list lines");
  writeText(out, " passed over: ");
  bool first = true;
  writePart(out, &first, result.notFound, "name not found", "names not found");
  if (longNames)
    writePart(out, &first, passed[kLineNameTooLong], "name longer than 79 characters",
              "names longer than 79 characters");
  else
    writePart(out, &first, passed[kLineNameTooLong], "name longer than 12 characters",
              "names longer than 12 characters");
  writePart(out, &first, passed[kLineBeginsWithBlank], "line beginning with a blank",
            "lines beginning with a blank");
  writePart(out, &first, passed[kLineNameAlone], "name without a description",
            "names without a description");
  writePart(out, &first, passed[kLineNamesAPath], "path instead of a name",
            "paths instead of a name");
  writePart(out, &first, result.listedTwice, "listed twice", "listed twice");
}
