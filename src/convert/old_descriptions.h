// The DESCRIPT.ION that an area already has, read whole before the new one
// replaces it, so that /k can keep the entries that the list does not
// describe (typed in 4DOS with DESCRIBE, or in a file manager) and other
// programs' data after an entry's Ctrl-D.
//
// The text, its entries and their chains lie in the far room
// (platform/far_memory.h): on MS-DOS outside the one data segment, in the
// memory that DOS gives.  They are reached by copying, through the
// functions below.
#ifndef BLURBIT_CONVERT_OLD_DESCRIPTIONS_H_
#define BLURBIT_CONVERT_OLD_DESCRIPTIONS_H_

#include <stdint.h>

#include "platform/far_memory.h"
#include "platform/platform.h"

// The most that is kept.  MS-DOS: a DESCRIPT.ION of 64 KiB, or what the
// memory that DOS gives holds when that is less; each line an entry at
// most.  Elsewhere an area of 100,000 files fits.  BLURBIT_DOS_SIZES gives
// another build the MS-DOS sizes, so that the sanitizers see these tables
// as DOS has them.
#if defined(BLURBIT_MSDOS) || defined(BLURBIT_DOS_SIZES)
const long kOldTextSize = 64 * 1024L;
const int kOldEntries = 32 * 1024;
#else
const long kOldTextSize = 16 * 1024L * 1024L;
const int kOldEntries = 1 << 18;
#endif

/// The slots of the name table for `entries` entries: a power of two (a
/// hash's low bits pick the slot), at least 16 and at least twice the
/// entries, so that the table is at most half full.  The table is taken
/// from the far room for the entries there are.
constexpr int32_t oldSlotsFor(int32_t entries) {
  int32_t slots = 16;
  while (slots < 2 * entries)
    slots *= 2;
  return slots;
}
/// The table of the most entries there can be.
const int32_t kOldSlots = oldSlotsFor(kOldEntries);

struct OldEntry {
  uint32_t line;        // offset of the line in the text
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
  FarBlock text;     // the file's bytes
  FarBlock entries;  // `count` OldEntry records
  FarBlock slots;    // slotMask + 1 chain heads (int32_t): a table at most half full
  int32_t slotMask;
  int count;
  bool utf8;       // read as UTF-8: marked, or (with /u) valid UTF-8
  bool marked;     // the file began with a byte-order mark, which no entry holds
  bool validUtf8;  // every byte of 0x80 and above is part of valid UTF-8 (where checked)
};

/// A stretch of the old text: `length` bytes from `at`.
struct OldPiece {
  uint32_t at;
  uint32_t length;
};

enum class OldLoad {
  kNone,        // no DESCRIPT.ION there: nothing to keep
  kLoaded,
  kTooLarge,    // more than the room above
  kNoMemory,    // within that room, but more than the memory left free
  kUnreadable,  // it is there but could not be read
};

/// Reads the DESCRIPT.ION at `path` into room taken from the far room,
/// which the caller gives back (farRelease) when the area is done; on
/// failure nothing stays taken.  CR LF and LF both end a line; empty lines
/// are no entries.  A Ctrl-Z ends the data only where nothing but line ends
/// (and Ctrl-Zs) follow it: elsewhere it is another program's byte, kept
/// with its line.  Where the disk holds the old file in another spelling
/// too (otherSpelling: DESCRIPT.ION beside descript.ion), that one is read
/// after it, and its entries of a name that the first gave are passed over.
/// `checkUtf8`: whether validUtf8 is to be found (only /u reads it, and it
/// takes a pass over the whole text); false leaves it false.
OldLoad loadOldDescriptions(const char* path, OldDescriptions* old, bool checkUtf8 = true);

/// Splits the first `length` bytes of old->text into entries (what
/// loadOldDescriptions does after reading), taking their room: kLoaded,
/// kTooLarge when they are more than kOldEntries, kNoMemory when the far
/// room can't hold their tables.
OldLoad indexOldDescriptions(OldDescriptions* old, long length);
/// indexOldDescriptions for the text of two files, the first `first` bytes
/// and the rest: each with its own mark and its own closing Ctrl-Z, the
/// second's entries of a name that the first gave marked described.
OldLoad indexOldFiles(OldDescriptions* old, long first, long length, bool checkUtf8 = true);

/// Entry `index` (below old.count).
OldEntry oldEntry(const OldDescriptions& old, int index);

/// Marks every entry of `name` (regardless of case) as described by the
/// list and gives the first of them in `first`; false when there is none.
/// With `utf8` (a code page's table) the name is compared as it reads in
/// UTF-8.
bool describeOld(OldDescriptions* old, TextSpan name, const unsigned char* utf8,
                 OldEntry* first);

/// The first entry of `name` as describeOld finds it, marking nothing.
bool lookUpOld(const OldDescriptions& old, TextSpan name, const unsigned char* utf8,
               OldEntry* first);

inline OldPiece oldLine(const OldEntry& entry) {
  return {entry.line, entry.length};
}
inline OldPiece oldName(const OldEntry& entry) {
  return {entry.line + entry.nameStart, entry.nameLength};
}
/// The line's data from its first Ctrl-D on; empty when it has none.
inline OldPiece oldExtra(const OldEntry& entry) {
  return {entry.line + entry.extra, entry.length - entry.extra};
}

/// With /u each file is written once: the names written to the new file
/// so far, in the far room, compared regardless of case.
struct WrittenNames {
  FarBlock text;
  FarBlock entries;  // `count` records of hash, place, length and chain
  FarBlock slots;    // slotMask + 1 chain heads: a table at most half full
  uint32_t used;     // of `text`
  int32_t count;
  int32_t slotMask;  // -1 before the first name
  bool full;         // a name could not be noted: the far room ran out
};

/// An empty set of names, taking no room yet.
void startWrittenNames(WrittenNames* names);

/// True when `name` (regardless of case) is among `names`.  Otherwise it
/// is added and the answer is false; where the far room has no space for
/// it, names->full is set, and the new file can't promise each file once.
bool writtenBefore(WrittenNames* names, TextSpan name);

/// True when `name` (regardless of case) is among `names`; nothing added.
bool writtenAlready(const WrittenNames& names, TextSpan name);

/// Copies `piece` into `to`, which has room for piece.length bytes.
void copyOld(const OldDescriptions& old, OldPiece piece, char* to);

/// Writes `piece` to `stream`; with `utf8` (a code page's table) turned
/// into UTF-8 up to its first Ctrl-D, and as it stands from there on.
void writeOld(TextStream* stream, const OldDescriptions& old, OldPiece piece,
              const unsigned char* utf8);

#endif  // BLURBIT_CONVERT_OLD_DESCRIPTIONS_H_
