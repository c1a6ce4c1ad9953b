// /r: the current directory and every directory below it that holds a
// files.bbs, each converted as a run inside it would convert it.
#ifndef BLURBIT_MAIN_TREE_WALK_H_
#define BLURBIT_MAIN_TREE_WALK_H_

#include "run_types.h"

/// Walks the tree below the current directory, depth first, each
/// directory's subdirectories in the order the host lists them (byte order
/// of their names on Linux and Windows), and converts every directory that
/// holds a files.bbs, in any case, writing its processing line first.
/// Directories without a list are passed over in silence.  Each level is
/// held (holdDirectory) while the walk is in it, entered from the level
/// above.  A directory that can't be held or read, one longer than 66
/// characters (its DESCRIPT.ION's path would be longer than 79), and one
/// that no DOS path can name, are reported and not entered; one that is a
/// directory above it again (off MS-DOS) is passed over, said under /v.
/// Returns true when nothing of that kind happened and every area was
/// converted.
bool convertTree(const RunSettings& settings);

#endif  // BLURBIT_MAIN_TREE_WALK_H_
