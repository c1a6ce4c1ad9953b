// Names that a list may give but that name no file on some system: a
// device (NUL, CON, COM1...), which Windows and MS-DOS find in every
// directory; a name with a trailing dot, which Windows reads without it; a
// name with a wildcard ("*", "?"), one of "<>|\"" or a control character,
// which no Windows or MS-DOS file has and which their searches take as a
// pattern; and on MS-DOS a name longer than 8.3, which DOS cuts and so
// finds another file ("EDITOR.ZIPX" finds EDITOR.ZIP).  No such name is
// described, so that every host describes the same files.
#ifndef BLURBIT_CONVERT_FILE_NAME_H_
#define BLURBIT_CONVERT_FILE_NAME_H_

#include "platform/platform.h"

/// The 8.3 rule holds where the program runs on MS-DOS.
#if defined(BLURBIT_MSDOS)
const bool kDosNameLengths = true;
#else
const bool kDosNameLengths = false;
#endif

/// What a name (as namesNoFile below takes it) can name: a file, no file
/// on any host, or no file under the 8.3 rule of MS-DOS alone.  One pass
/// for the two questions that an old entry's name asks.
enum NameVerdict { kNameOfAFile, kNameOfNoFile, kNameOfNoDosFile };
NameVerdict judgeName(TextSpan name);

/// True when `name` (a name in an area's directory, or a path below it
/// such as SUB\A.TXT) can name no file: it holds a wildcard, one of
/// "<>|\"" or a control character, or one of its parts is a device's name,
/// with or without an extension, or ends in a dot ("." and ".." too); with
/// `dosLengths`, one of its parts has a base of more than 8 characters, an
/// extension of more than 3, or a second dot.
bool namesNoFile(TextSpan name, bool dosLengths = kDosNameLengths);

/// True when `name` names no file for a reason that every host shares (a
/// device, a trailing dot, a wildcard...), leaving the 8.3 rule aside.
inline bool namesNoFileAnywhere(TextSpan name) {
  return namesNoFile(name, false);
}

#endif  // BLURBIT_CONVERT_FILE_NAME_H_
