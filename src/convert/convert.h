// One file area: FILES.BBS in, a fresh hidden DESCRIPT.ION out.
#ifndef BLURBIT_CONVERT_CONVERT_H_
#define BLURBIT_CONVERT_CONVERT_H_

#include "convert/columns.h"
#include "convert/line_rule.h"
#include "platform/platform.h"
#include "run_types.h"

/// What became of one area.
enum AreaOutcome {
  // The area was converted: a usual end of the run.
  kAreaWritten,        // DESCRIPT.ION written and hidden
  kAreaEmptyDeleted,   // no listed file exists: DESCRIPT.ION deleted
  kAreaNoList,         // the directory holds no FILES.BBS (yet)
  // Something asked for could not be done.
  kAreaNoDirectory,      // the area's directory does not exist
  kAreaNoListDirectory,  // the directory of a list kept elsewhere does not
  kAreaListUnopened,     // FILES.BBS is there but can't be opened
  kAreaReadOnly,         // DESCRIPT.ION is read-only and was left alone
  kAreaOldTooLarge,      // /k: the old DESCRIPT.ION holds more than fits; left alone
  kAreaOutOfMemory,      // /k's old file or /u's names written need more memory than
                         // is free; the old DESCRIPT.ION left alone
  kAreaOldUnreadable,    // /k: the old DESCRIPT.ION could not be read; left alone
  kAreaOldUtf8,          // /k without /u: the old DESCRIPT.ION is UTF-8; left alone
  kAreaUnopened,         // DESCRIPT.ION can't be created
  kAreaReadFailed,       // the list could not be read to its end
  kAreaWriteFailed,      // the new DESCRIPT.ION could not be written whole
  kAreaNotPlaced,        // written whole, but could not take the old one's place
  kAreaHideFailed,       // written, but not hidden
  kAreaDeleteFailed,     // came out empty, but could not be deleted
  kAreaSizeUnknown,      // written, but its size could not be found
  kAreaOldChanged,       // another program kept changing the old DESCRIPT.ION while
                         // the new one was made; left as that program made it
  kAreaWaiting,          // written whole, waiting with others to be flushed and put
                         // in place: finishWaitingArea() gives its outcome
};

/// The outcome and the counts of the lines of the list.
struct AreaResult {
  AreaOutcome outcome;
  long written;                  // DESCRIPT.ION lines
  long kept;                     // of them, entries kept from the old one (/k)
  long passedOver[kLineEmpty];   // lines passed over, by LineVerdict
  long notFound;                 // entries whose file is not in the area
  long listedTwice;              // /u: later entries of a file already written
  int16_t about;                 // the area whose list the outcome names
  ColumnRun columns;             // /d: the kinds of the columns dropped, each once
  long columnsDropped;           // DESCRIPT.ION lines that lost them
  long fromArchives;             // /a: DESCRIPT.ION lines from archives' FILE_ID.DIZ
  long unreadableArchives;       // /a: archives that could not be read
#if !defined(BLURBIT_MSDOS)
  int hiddenWhileWaiting;        // kAreaWaiting: hideText's answer for the new file
#endif
};

/// The first of the area's archives that could not be read, with why:
/// "A.ARJ (no reader for ARJ), B.ZIP (damaged)", as many as fit (`*named`
/// of them).  Until the next area is converted.
const char* unreadableArchiveNames(long* named);

/// True when the area came to a usual end.
inline bool areaConverted(const AreaResult& result) {
  return result.outcome <= kAreaNoList;
}

/// The areas of a run that share one directory, and so one DESCRIPT.ION:
/// members of the run's table (`count` entries), in its order, reached
/// through groupArea().  The first member leads: its path names the
/// directory.
struct AreaGroup {
  const AreaEntry* areas;   // the entries, where they are near memory
  const AreaTable* table;   // else the table (MS-DOS: in the far room)
  int16_t count;
  unsigned char members[kMaxAreas / 8];  // one bit for each entry
};

/// A copy of entry `index` of the group's table into `area`.
inline void groupArea(const AreaGroup& group, int16_t index, AreaEntry* area) {
  if (group.areas)
    *area = group.areas[index];
  else
    loadArea(*group.table, index, area);
}

inline bool inGroup(const AreaGroup& group, int16_t index) {
  return (group.members[index / 8] >> (index % 8)) & 1;
}
inline void addToGroup(AreaGroup* group, int16_t index) {
  group->members[index / 8] = static_cast<unsigned char>(group->members[index / 8] | (1 << (index % 8)));
}
/// The group of `area` alone.
AreaGroup soleArea(const AreaEntry& area);
/// The index of the first member, or -1 for a group without one.
int16_t groupLead(const AreaGroup& group);

/// Converts `area` with the run's options, reporting its own failures on
/// standard output.  The first area of a run says that the descriptions are
/// being found and written.
AreaResult convertArea(const AreaEntry& area, const RunSettings& settings, bool firstArea);

/// Converts the areas of one directory together: one DESCRIPT.ION from
/// their lists, read in the order of the areas, each list once however
/// many of them name it.
AreaResult convertGroup(const AreaGroup& group, const RunSettings& settings, bool firstArea);
#if !defined(BLURBIT_MSDOS)
/// The end of an area whose conversion came to kAreaWaiting (`waited`),
/// once its batch is settled and closeText's answer for its new file is
/// `closed` (settledText): as it would have been at the area's own end,
/// said the same way; an old file changed meanwhile makes it again.
AreaResult finishWaitingArea(const AreaGroup& group, const RunSettings& settings,
                             AreaResult waited, int closed);
#endif

/// True when the entry's file is in the area's directory (or the options
/// skip the test).
bool listedFileExists(const AreaEntry& area, const RunSettings& settings, TextSpan name);

/// Appends the entry's line: its name, one space and its description.
void writeDescriptionLine(TextStream* output, const LineEntry& entry);

/// Makes hidden the only attribute of the file at `path`, if it exists.
/// 0 on success or when there is no such file.
int hideFile(const char* path);
/// Says that a DESCRIPT.ION could not be hidden.
void reportHidingFailed();

/// True when the directory named by `path` (with or without its final
/// backslash) exists: a file or a device of that name is no directory.
bool directoryExists(const char* path);

/// `path` without its final backslash, but at a root ("C:\\", "\\"), into
/// `directory` (room for kPathSize).  False when it does not fit.
bool directoryText(const char* path, char* directory);

#endif  // BLURBIT_CONVERT_CONVERT_H_
