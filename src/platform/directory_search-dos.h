// One search through a directory on MS-DOS: a find-first (int 21h 4Eh),
// then find-next (4Fh) to its end, on a search record of its own.  The
// existence test's index and the walk's listing both read directories this
// way.
#ifndef BLURBIT_PLATFORM_DIRECTORY_SEARCH_DOS_H_
#define BLURBIT_PLATFORM_DIRECTORY_SEARCH_DOS_H_

/// Where DOS's search record (43 bytes) keeps an entry's attributes and
/// its name (8.3, with its terminator, as the directory spells it).
const int kSearchAttributes = 0x15;
const int kSearchName = 0x1E;
const unsigned char kSearchDirectory = 0x10;  // the attribute of a directory

/// DOS's errors that end a search: no file matched, no such path, no more
/// files.
const unsigned short kSearchNoFile = 0x02;
const unsigned short kSearchNoPath = 0x03;
const unsigned short kSearchNoMore = 0x12;

/// What is done with each entry found: false stops the search.
typedef bool (*SearchStep)(const unsigned char* record, void* context);

/// Calls `step` with the record of every entry that `pattern` matches,
/// hidden and system files and directories included, until it answers
/// false.  The disk transfer area, and with it a search that the rest of
/// the program has under way, is left as it was.  The error that ended
/// the search (kSearchNoMore once every entry was given), or 0 when `step`
/// stopped it.
unsigned short searchDirectory(const char* pattern, SearchStep step, void* context);

#endif  // BLURBIT_PLATFORM_DIRECTORY_SEARCH_DOS_H_
