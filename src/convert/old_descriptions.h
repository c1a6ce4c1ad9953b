// The DESCRIPT.ION that an area already has, read whole before the new one
// replaces it, so that /k can keep the entries that the list does not
// describe (typed in 4DOS with DESCRIBE, or in a file manager) and other
// programs' data after an entry's Ctrl-D.
#ifndef BLURBIT_CONVERT_OLD_DESCRIPTIONS_H_
#define BLURBIT_CONVERT_OLD_DESCRIPTIONS_H_

#include <stdint.h>

#include "platform/platform.h"

// Fixed room, sized for the machine: the MS-DOS build has what its one
// 64 KiB data segment leaves over, a small DESCRIPT.ION; elsewhere an area
// of 100,000 files fits.  BLURBIT_DOS_SIZES gives another build the MS-DOS
// sizes, so that the sanitizers see these tables as DOS has them.
#if defined(BLURBIT_MSDOS) || defined(BLURBIT_DOS_SIZES)
const long kOldTextSize = 2048;
const int kOldEntries = 40;
#else
const long kOldTextSize = 16 * 1024L * 1024L;
const int kOldEntries = 1 << 18;
#endif

/// The slots of the name table for `entries` entries: a power of two (a
/// hash's low bits pick the slot), at least 16 and at least twice the
/// entries, so that the table is at most half full.
constexpr int32_t oldSlotsFor(int32_t entries) {
  int32_t slots = 16;
  while (slots < 2 * entries)
    slots *= 2;
  return slots;
}
/// Room for the table of the most entries there can be.
const int32_t kOldSlots = oldSlotsFor(kOldEntries);

struct OldEntry {
  uint32_t line;        // offset of the line in `text`
  uint32_t length;      // of the line, without its line end
  uint32_t extra;       // offset in the line of its first Ctrl-D, or `length`
  uint32_t hash;        // of the name, regardless of case
  int32_t next;         // the first entry of the next name in the same slot, or -1
  int32_t same;         // the next entry of the same name, or -1
  uint32_t nameLength;  // without the quotes
  uint8_t nameStart;    // 1 when the name is quoted ("long name.txt")
  bool described;       // the list has a new description for this file
};

struct OldDescriptions {
  char text[kOldTextSize];
  OldEntry entries[kOldEntries];
  int32_t slots[kOldSlots];
  int32_t slotMask;
  int count;
  bool utf8;  // the file began with a byte-order mark, which `text` omits
};

enum class OldLoad {
  kNone,        // no DESCRIPT.ION there: nothing to keep
  kLoaded,
  kTooLarge,    // more than the room above
  kUnreadable,  // it is there but could not be read
};

/// Reads the DESCRIPT.ION at `path`.  CR LF and LF both end a line; empty
/// lines are no entries.  A Ctrl-Z ends the data only where nothing but
/// line ends (and Ctrl-Zs) follow it: elsewhere it is another program's
/// byte, kept with its line.
OldLoad loadOldDescriptions(const char* path, OldDescriptions* old);

/// Splits `length` bytes already in old->text into entries (what
/// loadOldDescriptions does after reading).  False when they are too many.
bool indexOldDescriptions(OldDescriptions* old, long length);

/// Marks every entry of `name` (regardless of case) as described by the
/// list and gives the first of them, or nullptr when there is none.  With
/// `utf8` (a code page's table) the name is compared as it reads in UTF-8.
const OldEntry* describeOld(OldDescriptions* old, TextSpan name,
                            const unsigned char* utf8 = nullptr);

inline TextSpan oldLine(const OldDescriptions& old, const OldEntry& entry) {
  return {old.text + entry.line, static_cast<int>(entry.length)};
}
inline TextSpan oldName(const OldDescriptions& old, const OldEntry& entry) {
  return {old.text + entry.line + entry.nameStart, static_cast<int>(entry.nameLength)};
}
/// The line's data from its first Ctrl-D on; empty when it has none.
inline TextSpan oldExtra(const OldDescriptions& old, const OldEntry& entry) {
  return {old.text + entry.line + entry.extra, static_cast<int>(entry.length - entry.extra)};
}

#endif  // BLURBIT_CONVERT_OLD_DESCRIPTIONS_H_
