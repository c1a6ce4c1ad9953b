#include "convert/unpacking.h"

#include <string.h>

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// The names asked for, FILE_ID.DIZ first; where unpackers match names
// exactly, the spellings that real archives mostly hold follow each.
const char* const kNamesCaseBlind[] = {"FILE_ID.DIZ", "DESC.SDI"};
const char* const kNamesExact[] = {"FILE_ID.DIZ", "File_id.diz", "file_id.diz",
                                   "DESC.SDI",    "Desc.sdi",    "desc.sdi"};

// Where `words` holds no room for one more.
bool full(const UnpackerWords* words) {
  return words->command.count == kUnpackerWordsMost;
}

}  // namespace

bool unpackerWords(const char* extract, const char* member, UnpackerWords* words) {
  words->command.count = 0;
  size_t length = strlen(extract);
  if (length >= sizeof words->text)
    return false;
  memcpy(words->text, extract, length + 1);
  int archiveWord = -1;
  bool memberGiven = false;
  for (char* at = words->text; *at;) {
    while (isBlank(*at))
      *at++ = '\0';
    if (!*at)
      break;
    if (full(words))
      return false;
    const char** word = &words->command.words[words->command.count++];
    *word = at;
    while (*at && !isBlank(*at))
      ++at;
    if (*at)
      *at++ = '\0';
    if (strcmp(*word, "%f") == 0) {
      *word = member;
      memberGiven = true;
    } else if (archiveWord < 0 && strcmp(*word, "%a") == 0) {
      archiveWord = words->command.count - 1;
    }
  }
  if (archiveWord < 0 || words->command.count == 0 || archiveWord == 0)
    return false;
  if (!memberGiven) {
    // No %f: the name goes in right after the archive, as Maximus puts it.
    if (full(words))
      return false;
    for (int i = words->command.count; i > archiveWord + 1; --i)
      words->command.words[i] = words->command.words[i - 1];
    words->command.words[archiveWord + 1] = member;
    ++words->command.count;
  }
  return true;
}

const char* memberNameTried(int index, bool matchCase) {
  if (index < 0)
    return nullptr;
  if (matchCase)
    return index < 6 ? kNamesExact[index] : nullptr;
  return index < 2 ? kNamesCaseBlind[index] : nullptr;
}

namespace {

// The program that entry `index` names: the first word of its Extract,
// into `program` (room for kExtractSize).
void programOf(const Archiver& entry, char* program) {
  const char* at = entry.extract;
  while (isBlank(*at))
    ++at;
  int length = 0;
  while (at[length] && !isBlank(at[length]))
    ++length;
  memcpy(program, at, static_cast<size_t>(length));
  program[length] = '\0';
}

// True when an entry before `index` names the same program: it has been
// said of already.
bool namedBefore(const ArchiverTable& table, int index, const char* program) {
  static Archiver other;
  char otherProgram[kExtractSize];
  for (int i = 0; i < index; ++i) {
    loadArchiver(table, i, &other);
    programOf(other, otherProgram);
    if (strcmp(otherProgram, program) == 0)
      return true;
  }
  return false;
}

void sayProgram(const char* program, const Archiver& entry, const char* problem) {
  TextStream* out = standardOutput();
  writeText(out, "\n");
  writeText(out, program);
  writeText(out, ", the unpacker of ");
  writeText(out, entry.name);
  writeText(out, problem);
}

}  // namespace

bool checkUnpackers(const ArchiverTable& table, const char* configPath) {
  static Archiver entry;
  static UnpackerWords words;
  char program[kExtractSize];
  bool trusted = true;
  for (int i = 0; i < table.count; ++i) {
    loadArchiver(table, i, &entry);
    // A command that names no archive, or has more words than a run
    // takes, would fail on every archive: it is said once and not run.
    if (!unpackerWords(entry.extract, "FILE_ID.DIZ", &words)) {
      entry.unpacker = kUnpackerRefused;
      storeArchiver(table, i, entry);
      writeText(standardOutput(), "\nThe Extract of ");
      writeText(standardOutput(), entry.name);
      writeText(standardOutput(), " names no archive (%a) or has too many words: it is not run.");
      continue;
    }
    programOf(entry, program);
    entry.unpacker = static_cast<uint8_t>(findUnpacker(program));
    storeArchiver(table, i, entry);
    if (entry.unpacker == kUnpackerFound || namedBefore(table, i, program))
      continue;
    if (entry.unpacker == kUnpackerMissing) {
      sayProgram(program, entry, ", is not on PATH: its archives stay unread.");
    } else if (entry.unpacker == kUnpackerRefused) {
      sayProgram(program, entry, ", is not run: only programs found on PATH, no batch files.");
    } else {
      sayProgram(program, entry, ", or a folder above it, may be changed by another user than root.");
      trusted = false;
    }
  }
  if (!trusted) {
    writeText(standardOutput(), "\nNo unpacker of ");
    writeText(standardOutput(), configPath);
    writeText(standardOutput(), " is run.");
  }
  return trusted;
}

UnpackResult unpackDescription(const Archiver& archiver, const char* archive, char* buffer,
                               int size, int seconds) {
  UnpackResult result = {kUnpackNoMember, 0, 0, nullptr};
  if (archiver.unpacker != kUnpackerFound) {
    result.outcome = kUnpackNotRun;
    return result;
  }
  if (openUnpackFolder(archive) != 0) {
    result.outcome = kUnpackNoFolder;
    return result;
  }
  // Static: the MS-DOS stack is small.
  static UnpackerWords words;
  bool matchCase = unpackersMatchCase();
  bool anyEndedWell = false;
  int lastStatus = 0;
  for (int i = 0; const char* member = memberNameTried(i, matchCase); ++i) {
    if (!unpackerWords(archiver.extract, member, &words)) {
      result.outcome = kUnpackCommandTooLong;
      break;
    }
    UnpackerRun run = runUnpacker(words.command, member, seconds, buffer, size);
    if (run.answer == kUnpackTaken) {
      result.outcome = kUnpackedMember;
      result.length = run.length;
      result.member = member;
      break;
    }
    if (run.answer == kUnpackTimedOut) {
      result.outcome = kUnpackRanTooLong;
      break;
    }
    if (run.answer == kUnpackNotStarted) {
      result.outcome = kUnpackNotRun;
      break;
    }
    if (run.answer == kUnpackMemoryKept) {
      result.outcome = kUnpackRoomLost;
      break;
    }
    if (run.answer == kUnpackTooLong) {
      result.outcome = kUnpackCommandTooLong;
      break;
    }
    if (run.status == 0)
      anyEndedWell = true;
    else
      lastStatus = run.status;
  }
  closeUnpackFolder();
  // Nothing found: an archive that the unpacker read without complaint
  // has no description; one whose every run failed could not be read.
  if (result.outcome == kUnpackNoMember && !anyEndedWell) {
    result.outcome = kUnpackGaveStatus;
    result.status = lastStatus;
  }
  return result;
}
