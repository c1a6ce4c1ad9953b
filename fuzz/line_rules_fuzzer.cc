// The line rules: FILES.BBS bytes and settings in, DESCRIPT.ION bytes out,
// through the real text streams and convertArea over the in-memory host;
// and each line through parseListLine alone.
//
// Input: six bytes of settings, then the list.
//   0: bit 0 stripCounters, bit 1 stripDesignators, bit 2 skipExistenceCheck,
//      bits 3-4 the counter's closing bracket, bit 5 mergeContinuations (/m),
//      bit 6 keepOldEntries (/k): the earlier DESCRIPT.ION then also holds
//      an entry for the first word of each of the first eight lines (in
//      lower case, every other one with data after a Ctrl-D) and a quoted
//      long name whose file exists; every third of those entries has a tab
//      after its name
//      bit 7 utf8Output (/u): names up to 79 characters, UTF-8 written
//   1: bits 0-2 the most bytes one read of the list delivers; bit 3 the
//      list's code page for /u: 866, else 437; bit 4 dropColumns (/d)
//   2: below 160 the area is C:\AREA\; else its directory is that many less
//      152 characters long (8 to 79), to reach the limits of the paths
//   3: below 128 every write succeeds; else writes fail after (n-128)*16 bytes
//   4: bit k set: the names of lines k, k+8, ... exist in the area
//   5: 0: every read succeeds; else reading the list fails after n*23 bytes
//      (and then every write succeeds)
//
// Each run is checked against a plain model of the rules below, and for the
// properties that must hold whatever the rules: CR LF line ends, no line
// that starts with a blank, no name over 12 characters, no field overrun,
// and the earlier DESCRIPT.ION kept whole when a write fails.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "convert/code_page.h"
#include "convert/convert.h"
#include "fuzz_check.h"
#include "line_ends.h"
#include "convert/line_rule.h"
#include "memory_host.h"
#include "run_types.h"

namespace {

const char kCloses[] = "]})]";
const long kChunks[] = {-1, 1, 2, 3, 7, 100, 255, 4096};
const char kListPath[] = "C:\\LISTS\\FILES.BBS";
const char kOldDescriptIon[] = "OLD.ZIP An earlier description\r\n";
const size_t kHeader = 6;
const char kQuotedEntry[] = "\"long name.txt\" A quoted long name\r\n";
const int kMaxJoined = 511;

struct ListLine {
  std::string body;  // without its line end
  bool hasEnd;
};

// The list as the rules read it: up to the first Ctrl-Z, without CRs.
std::vector<ListLine> splitList(const std::string& bytes) {
  const std::string text = fromDosText(bytes);
  std::vector<ListLine> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    ListLine line;
    line.hasEnd = end != std::string::npos;
    line.body = text.substr(at, line.hasEnd ? end - at : std::string::npos);
    lines.push_back(line);
    at = line.hasEnd ? end + 1 : text.size();
  }
  return lines;
}

std::string firstWord(const std::string& body) {
  return body.substr(0, body.find_first_of(" \t"));
}

// A list line as the rules see it: longer lines keep their first 254
// characters and their line end.
std::string ruledLine(const ListLine& in) {
  std::string line = in.body;
  if (line.size() > 254)
    line.resize(254);
  if (in.hasEnd)
    line += '\n';
  return line;
}

// ---- Size and date columns (/d), as the list's own layouts show them.

bool isBlankChar(char c) {
  return c == ' ' || c == '\t';
}

// The word at `at`: up to a blank, the line end or the end of the text.
std::string wordAt(const std::string& text, size_t at) {
  size_t end = text.find_first_of(" \t\n", at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

bool allDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

int number(const std::string& s, size_t at, size_t length) {
  return std::stoi(s.substr(at, length));
}

bool monthAndDay(int month, int day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Whether `word` has the shape `pattern`: 9 a digit, any other character
// itself.
bool shaped(const std::string& word, const std::string& pattern) {
  if (word.size() != pattern.size())
    return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (pattern[i] == '9' ? !(word[i] >= '0' && word[i] <= '9') : word[i] != pattern[i])
      return false;
  return true;
}

size_t afterBlanks(const std::string& text, size_t at);

std::string upperCased(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool isMonthName(const std::string& w) {
  static const char* const kMonthNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (const char* month : kMonthNames)
    if (upperCased(w) == month)
      return true;
  return false;
}

// `w` split at each `sep`.
std::vector<std::string> parts(const std::string& w, char sep) {
  std::vector<std::string> all;
  size_t at = 0;
  for (size_t end; (end = w.find(sep, at)) != std::string::npos; at = end + 1)
    all.push_back(w.substr(at, end - at));
  all.push_back(w.substr(at));
  return all;
}

bool digitsOf(const std::string& s, size_t least, size_t most) {
  return allDigits(s) && s.size() >= least && s.size() <= most;
}

bool isYearText(const std::string& s) {
  return allDigits(s) && (s.size() == 2 || s.size() == 4);
}

// One word: YYMMDD; month, day and year with "-" or "/", the month and the
// day of one or two digits; day, month and year with "."; the day, the
// month's name and the year with "-"; the year, the month and the day
// with "-".
bool isDate(const std::string& w) {
  if (shaped(w, "999999"))
    return monthAndDay(number(w, 2, 2), number(w, 4, 2));
  for (char sep : {'-', '/', '.'}) {
    std::vector<std::string> p = parts(w, sep);
    if (p.size() != 3)
      continue;
    if (sep == '-' && digitsOf(p[0], 1, 2) && isMonthName(p[1]) && isYearText(p[2]) &&
        monthAndDay(1, std::stoi(p[0])))
      return true;
    if (!allDigits(p[0]) || !allDigits(p[1]) || !allDigits(p[2]))
      continue;
    if (digitsOf(p[0], 1, 2) && digitsOf(p[1], 1, 2) && isYearText(p[2])) {
      int first = std::stoi(p[0]), second = std::stoi(p[1]);
      if (sep == '.' ? monthAndDay(second, first) : monthAndDay(first, second))
        return true;
    }
    if (sep == '-' && isYearText(p[0]) && digitsOf(p[1], 1, 2) && digitsOf(p[2], 1, 2) &&
        monthAndDay(std::stoi(p[1]), std::stoi(p[2])))
      return true;
  }
  return false;
}

// A date of three words: the month's name, the day and the year, with
// blanks between them.  The end of the date at `at`, or npos.
size_t namedDateEnd(const std::string& text, size_t at) {
  std::string month = wordAt(text, at);
  size_t day = at + month.size();
  if (!isMonthName(month) || day >= text.size() || !isBlankChar(text[day]))
    return std::string::npos;
  day = afterBlanks(text, day);
  std::string dayText = wordAt(text, day);
  size_t year = day + dayText.size();
  if (!digitsOf(dayText, 1, 2) || !monthAndDay(1, std::stoi(dayText)) || year >= text.size() ||
      !isBlankChar(text[year]))
    return std::string::npos;
  year = afterBlanks(text, year);
  std::string yearText = wordAt(text, year);
  return isYearText(yearText) ? year + yearText.size() : std::string::npos;
}

bool isClock(const std::string& w) {
  if (shaped(w, "99:99"))
    return number(w, 0, 2) <= 23 && number(w, 3, 2) <= 59;
  return shaped(w, "99:99:99") && number(w, 0, 2) <= 23 && number(w, 3, 2) <= 59 &&
         number(w, 6, 2) <= 59;
}

// Digits, then groups of a separator and three digits, then a separator
// and digits: a number that a unit may follow ("1,234", "1.2").
bool isUnitNumber(const std::string& w) {
  size_t at = w.find_first_not_of("0123456789");
  if (at == 0 || w.empty())
    return false;
  while (at != std::string::npos && at + 4 <= w.size() && (w[at] == ',' || w[at] == '.') &&
         digitsOf(w.substr(at + 1, 3), 3, 3) &&
         (at + 4 == w.size() || w[at + 4] == ',' || w[at + 4] == '.'))
    at += 4;
  if (at == std::string::npos || at == w.size())
    return true;
  return (w[at] == ',' || w[at] == '.') && digitsOf(w.substr(at + 1), 1, std::string::npos);
}

// A size without a unit: three digits or more, or digits grouped by
// thousands.
bool isBareSize(const std::string& w) {
  if (allDigits(w))
    return w.size() >= 3;
  std::string commas = w;
  std::replace(commas.begin(), commas.end(), '.', ',');
  std::vector<std::string> groups = parts(commas, ',');
  if (groups.size() < 2 || !digitsOf(groups[0], 1, 3))
    return false;
  for (size_t i = 1; i < groups.size(); ++i)
    if (!digitsOf(groups[i], 3, 3))
      return false;
  return true;
}

// A word, with a second word that may follow it after one blank: the end
// of the column at `at`, or npos.  The second word, a suffix, in any case.
size_t withSuffix(const std::string& text, size_t at, bool (*head)(const std::string&),
                  bool (*bare)(const std::string&), const std::vector<std::string>& suffixes) {
  std::string w = wordAt(text, at);
  size_t end = at + w.size();
  if (head(w) && end + 1 < text.size() && isBlankChar(text[end])) {
    std::string next = upperCased(wordAt(text, end + 1));
    if (std::find(suffixes.begin(), suffixes.end(), next) != suffixes.end())
      return end + 1 + next.size();
  }
  if (bare(w))
    return end;
  std::string upper = upperCased(w);
  for (const std::string& suffix : suffixes)
    if (w.size() > suffix.size() &&
        upper.compare(w.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        head(w.substr(0, w.size() - suffix.size())))
      return end;
  return std::string::npos;
}

const std::vector<std::string> kUnits = {"K", "KB", "M", "MB", "B", "BYTES"};
const std::vector<std::string> kHalfDays = {"AM", "PM"};

// Kinds as the program numbers them: 0 a date, 1 a time, 2 a size.
size_t modelColumnEnd(int kind, const std::string& text, size_t at) {
  if (at >= text.size())
    return std::string::npos;
  if (kind == 0) {
    if (isDate(wordAt(text, at)))
      return at + wordAt(text, at).size();
    return namedDateEnd(text, at);
  }
  if (kind == 1)
    return withSuffix(text, at, isClock, isClock, kHalfDays);
  return withSuffix(text, at, isUnitNumber, isBareSize, kUnits);
}

size_t afterBlanks(const std::string& text, size_t at) {
  while (at < text.size() && isBlankChar(text[at]))
    ++at;
  return at;
}

void modelTally(const std::string& text, size_t at, std::vector<int> run,
                std::map<std::vector<int>, long>* tally) {
  if (run.size() == 3)
    return;
  for (int kind = 0; kind < 3; ++kind) {
    size_t end = modelColumnEnd(kind, text, at);
    if (end == std::string::npos)
      continue;
    std::vector<int> longer = run;
    longer.push_back(kind);
    ++(*tally)[longer];
    modelTally(text, afterBlanks(text, end), longer, tally);
  }
}

// The description, after the designator: with `run` (a decided list's),
// less the columns and the blanks after them where it begins with them.
std::string modelDropColumns(const std::string& rest, const std::vector<int>& run) {
  if (run.empty())
    return rest;
  size_t at = afterBlanks(rest, 0);
  for (int kind : run) {
    size_t end = modelColumnEnd(kind, rest, at);
    if (end == std::string::npos)
      return rest;
    at = afterBlanks(rest, end);
  }
  return rest.substr(at);
}

// The entry that the rules make of one line, whether or not its file
// exists: false when the line is none.  With `columns` the description's
// columns are dropped before its counter.
bool modelEntry(const std::string& line, const RunSettings& settings, std::string* name,
                std::string* description, const std::vector<int>& columns = {}) {
  // A tab is a blank like a space.
  if (line[0] == '\n' || line[0] == ' ' || line[0] == '\t' || (line.size() > 1 && line[1] == ':'))
    return false;
  // With /u a long name is kept, up to the longest a path holds.
  size_t longest = settings.utf8Output ? 79 : 12;
  size_t space = line.find_first_of(" \t");
  if (space == std::string::npos || space > longest)
    return false;
  *name = line.substr(0, space);
  size_t at = space;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
    ++at;
  bool hasEnd = line.back() == '\n';
  if (settings.stripDesignators && at < line.size() && line[at] == '/') {
    size_t after = line.find_first_of(" \t", at);
    at = after != std::string::npos ? after + 1 : line.size() - (hasEnd ? 1 : 0);
  }
  std::string rest = modelDropColumns(line.substr(at), columns);
  size_t first = 0;
  if (settings.stripCounters) {
    size_t close = rest.find(settings.counterClose);
    if (close != std::string::npos) {
      first = close + 2;
      if (hasEnd && first > rest.size() - 1)
        first = rest.size() - 1;
    }
  }
  *description = first < rest.size() ? rest.substr(first) : std::string();
  return true;
}

// An entry of the earlier DESCRIPT.ION, for /k.
struct OldLine {
  std::string name;   // without quotes
  std::string line;   // without its line end
  std::string extra;  // from its first Ctrl-D on
  bool described;
};

std::string foldedName(std::string name) {
  for (char& c : name)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return name;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string withoutTrailingBlanks(std::string text) {
  while (!text.empty() && isBlank(text.back()))
    text.pop_back();
  return text;
}

// A continuation line's piece: its indent, one "|", "+" or ">" and the blanks
// and tabs after it, and its trailing blanks and tabs dropped.
std::string continuationPiece(std::string line) {
  if (!line.empty() && line.back() == '\n')
    line.pop_back();
  size_t at = 0;
  while (at < line.size() && isBlank(line[at]))
    ++at;
  if (at < line.size() && (line[at] == '|' || line[at] == '+' || line[at] == '>')) {
    ++at;
    while (at < line.size() && isBlank(line[at]))
      ++at;
  }
  return withoutTrailingBlanks(line.substr(at));
}

struct ModelEntry {
  std::string name;
  std::string description;  // the first line's
  std::vector<std::string> pieces;
  bool lastHasEnd = false;
};

// The description written: as read, or with /m the pieces joined.
std::string joinedDescription(const ModelEntry& entry) {
  if (entry.pieces.empty())
    return entry.description;
  std::string first = entry.description;
  if (!first.empty() && first.back() == '\n')
    first.pop_back();
  std::string joined = withoutTrailingBlanks(first);
  for (const std::string& piece : entry.pieces) {
    if (piece.empty())
      continue;
    if (!joined.empty())
      joined += ' ';
    joined += piece;
  }
  if (joined.size() > static_cast<size_t>(kMaxJoined))
    joined.resize(kMaxJoined);
  return entry.lastHasEnd ? joined + '\n' : joined;
}

// A name that no host holds as a file: one with a wildcard, "<>|\"" or a
// control character in it, or with a part that is a device's name, with or
// without an extension, or that ends in a dot.
bool modelNoFile(const std::string& name) {
  // Wildcards and what no Windows or MS-DOS name holds, anywhere.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || std::string("*?<>|\"").find(c) != std::string::npos)
      return true;
  static const char* const kDevices[] = {"NUL", "CON", "AUX", "PRN", "CLOCK$",
                                         "COM1", "COM2", "COM3", "COM4", "COM5",
                                         "COM6", "COM7", "COM8", "COM9", "LPT1",
                                         "LPT2", "LPT3", "LPT4", "LPT5", "LPT6",
                                         "LPT7", "LPT8", "LPT9"};
  size_t at = 0;
  while (at <= name.size()) {
    size_t end = name.find_first_of("\\/", at);
    if (end == std::string::npos)
      end = name.size();
    std::string part = name.substr(at, end - at);
    if (!part.empty() && part.back() == '.')
      return true;
    std::string base = foldedName(part.substr(0, part.find('.')));
    for (const char* device : kDevices)
      if (!part.empty() && base == device)
        return true;
    at = end + 1;
  }
  return false;
}

bool modelExists(const std::string& name, const RunSettings& settings,
                 const std::string& directory, MemoryHost& host) {
  return settings.skipExistenceCheck ||
         (!modelNoFile(name) && name.find('\0') == std::string::npos &&
          directory.size() + name.size() <= 79 && host.pathExists((directory + name).c_str()));
}

// What /u writes for `text`: each byte above 127 before the first Ctrl-D
// as its character in the code page, in UTF-8; the rest as it is.
std::string modelUtf8(const std::string& text, const unsigned char* table) {
  if (!table)
    return text;
  std::string out;
  size_t i = 0;
  for (; i < text.size() && text[i] != '\x04'; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const unsigned char* utf8 = table + (c - 0x80) * 3;
    out.append(reinterpret_cast<const char*>(utf8), utf8[0] >= 0xE0 ? 3 : 2);
  }
  return out + text.substr(i);
}

// True when every byte of 0x80 and above is part of valid UTF-8: no
// overlong form, no surrogate, nothing past U+10FFFF.
bool modelValidUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t follow;
    unsigned char least = 0x80, most = 0xBF;
    if (lead < 0x80) {
      ++at;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      follow = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      follow = 2;
      least = lead == 0xE0 ? 0xA0 : 0x80;
      most = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      follow = 3;
      least = lead == 0xF0 ? 0x90 : 0x80;
      most = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    if (at + follow >= text.size())
      return false;
    unsigned char second = static_cast<unsigned char>(text[at + 1]);
    if (second < least || second > most)
      return false;
    for (size_t i = 2; i <= follow; ++i)
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
        return false;
    at += follow + 1;
  }
  return true;
}

bool hasHighBytes(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80)
      return true;
  return false;
}

// Appends an entry's line; with /k the old entry of the same name (any case)
// is described anew and its data after a Ctrl-D goes before the line end.
// With /u a name already written is passed over, and an old file read as
// UTF-8 also matches the name's UTF-8.
void modelWrite(const ModelEntry& entry, std::vector<OldLine>* old, const unsigned char* utf8,
                bool oldUtf8, std::vector<std::string>* written, std::string* out) {
  if (utf8) {
    if (std::find(written->begin(), written->end(), foldedName(entry.name)) != written->end())
      return;
    written->push_back(foldedName(entry.name));
  }
  std::string description = joinedDescription(entry);
  std::string extra;
  bool first = true;
  for (OldLine& line : *old) {
    if (foldedName(line.name) != foldedName(entry.name))
      continue;
    line.described = true;
    if (first)
      extra = line.extra;
    first = false;
  }
  if (utf8 && oldUtf8 && hasHighBytes(entry.name)) {
    for (OldLine& line : *old) {
      if (foldedName(line.name) != foldedName(modelUtf8(entry.name, utf8)))
        continue;
      line.described = true;
      if (first)
        extra = line.extra;
      first = false;
    }
  }
  bool hasEnd = !description.empty() && description.back() == '\n';
  if (hasEnd)
    description.pop_back();
  *out += modelUtf8(entry.name, utf8) + ' ' + modelUtf8(description, utf8) + extra +
          (hasEnd ? "\n" : "");
}


// The columns of the list (/d): the longest run of kinds that at least three
// quarters of the entry lines with a description begin with, and at least
// three; of two such runs the more common, else the first in kind order.
std::vector<int> modelColumns(const std::vector<ListLine>& lines, const RunSettings& settings) {
  RunSettings counted = settings;
  counted.stripCounters = false;
  std::map<std::vector<int>, long> tally;
  long described = 0;
  for (const ListLine& in : lines) {
    std::string name;
    std::string rest;
    if (!modelEntry(ruledLine(in), counted, &name, &rest))
      continue;
    size_t at = afterBlanks(rest, 0);
    if (at >= rest.size() || rest[at] == '\n')
      continue;
    ++described;
    modelTally(rest, at, {}, &tally);
  }
  for (size_t length = 3; length >= 1; --length) {
    std::vector<int> best;
    long most = 0;
    for (const auto& run : tally)
      if (run.first.size() == length && run.second >= 3 && run.second * 4 >= described * 3 &&
          run.second > most) {
        best = run.first;
        most = run.second;
      }
    if (!best.empty())
      return best;
  }
  return {};
}

// The DESCRIPT.ION text (line ends as LF) that the rules give for the list,
// and with /k for the earlier DESCRIPT.ION's entries.
std::string modelOutput(const std::vector<ListLine>& lines, const RunSettings& settings,
                        const std::string& directory, MemoryHost& host,
                        std::vector<OldLine> old, const std::string& oldBytes) {
  const std::vector<int> columns =
      settings.dropColumns ? modelColumns(lines, settings) : std::vector<int>();
  const unsigned char* utf8 = settings.utf8Output ? codePageTable(settings.codePage) : nullptr;
  // Under /u an old file of valid UTF-8 is read as UTF-8.
  const bool oldUtf8 = utf8 && modelValidUtf8(oldBytes);
  std::vector<std::string> written;  // with /u, folded
  std::string out;
  ModelEntry pending;
  bool hasPending = false;
  for (const ListLine& in : lines) {
    const std::string line = ruledLine(in);
    if (settings.mergeContinuations && isBlank(line[0])) {
      if (hasPending) {
        pending.pieces.push_back(continuationPiece(line));
        pending.lastHasEnd = line.back() == '\n';
      }
      continue;
    }
    if (hasPending)
      modelWrite(pending, &old, utf8, oldUtf8, &written, &out);
    hasPending = false;
    ModelEntry entry;
    if (!modelEntry(line, settings, &entry.name, &entry.description, columns) ||
        !modelExists(entry.name, settings, directory, host))
      continue;
    if (settings.mergeContinuations) {
      pending = entry;
      hasPending = true;
    } else {
      modelWrite(entry, &old, utf8, oldUtf8, &written, &out);
    }
  }
  if (hasPending)
    modelWrite(pending, &old, utf8, oldUtf8, &written, &out);
  for (const OldLine& line : old) {
    if (line.described)
      continue;
    // A name whose path can't be tested is kept; a device's never is.
    bool testable = line.name.find('\0') == std::string::npos &&
                    directory.size() + line.name.size() <= 79;
    // Under /u a UTF-8 name is also looked for in the list's code page.
    std::string key = line.name;
    bool there = testable && host.pathExists((directory + line.name).c_str());
    if (!there && testable && oldUtf8 && hasHighBytes(line.name) &&
        line.name.find_first_of("\\/") == std::string::npos) {
      char inCodePage[kPathSize];
      int length = fromUtf8(utf8, {line.name.data(), static_cast<int>(line.name.size())},
                            inCodePage, kPathSize - 1);
      if (length > 0) {
        key.assign(inCodePage, static_cast<size_t>(length));
        there = directory.size() + key.size() <= 79 && host.pathExists((directory + key).c_str());
      }
    }
    if (settings.skipExistenceCheck || (!modelNoFile(line.name) && (!testable || there))) {
      // Under /u each name once.
      if (utf8 && std::find(written.begin(), written.end(), foldedName(key)) != written.end())
        continue;
      if (utf8)
        written.push_back(foldedName(key));
      if (!out.empty() && out.back() != '\n')
        out += '\n';
      out += (oldUtf8 ? line.line : modelUtf8(line.line, utf8)) + '\n';
    }
  }
  // The byte-order mark comes with the first entry.
  if (utf8 && !out.empty())
    out = std::string(kUtf8Mark) + out;
  return out;
}

// The earlier DESCRIPT.ION for /k, and its entries: a name for each of the
// first lines' first words that can stand in one, a quoted long name, and
// the usual old entry.
std::string oldDescriptIon(const std::vector<ListLine>& lines, std::vector<OldLine>* old) {
  std::string bytes;
  for (size_t i = 0; i < lines.size() && i < 8; ++i) {
    std::string name = firstWord(lines[i].body);
    for (char& c : name)
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    // Not a name that a quote or a byte-order mark could begin.
    if (name.empty() || name.size() > 12 || name[0] == '"' || name[0] == '\xEF' ||
        name.find_first_of(std::string("\0\t\r\n\x04\x1a", 6)) != std::string::npos)
      continue;
    OldLine line;
    line.name = name;
    line.extra = i % 2 ? "\x04" + std::to_string(i) + " data" : "";
    line.line = name + (i % 3 == 0 ? "\told " : " old ") + std::to_string(i) + line.extra;
    line.described = false;
    old->push_back(line);
    bytes += line.line + "\r\n";
  }
  bytes += kQuotedEntry;
  old->push_back({"long name.txt", "\"long name.txt\" A quoted long name", "", false});
  bytes += kOldDescriptIon;
  old->push_back({"OLD.ZIP", "OLD.ZIP An earlier description", "", false});
  return bytes;
}

// The program's decision on the list's columns, from its lines in memory,
// is the model's.
ColumnRun checkColumns(const std::vector<ListLine>& lines, const RunSettings& settings) {
  RunSettings counted = settings;
  counted.stripCounters = false;
  ColumnTally tally;
  startTally(&tally);
  for (const ListLine& in : lines) {
    const std::string line = ruledLine(in);
    LineEntry entry;
    if (parseListLine({line.data(), static_cast<int>(line.size())}, counted, &entry) ==
        kLineEntry)
      tallyDescription(&tally, entry.description);
  }
  ColumnRun run = decideColumns(tally);
  std::vector<int> kinds(run.kinds, run.kinds + run.count);
  require(kinds == modelColumns(lines, settings), "the columns decided differ");
  return run;
}

// parseListLine on each line alone gives the model's entry, as spans that
// lie inside the line; with `columns`, those dropped.
void checkLineRule(const std::vector<ListLine>& lines, const RunSettings& settings,
                   const ColumnRun* columns = nullptr) {
  const std::vector<int> kinds =
      columns ? std::vector<int>(columns->kinds, columns->kinds + columns->count)
              : std::vector<int>();
  for (const ListLine& in : lines) {
    const std::string line = ruledLine(in);
    std::string name;
    std::string description;
    bool isEntry = modelEntry(line, settings, &name, &description, kinds);
    LineEntry entry;
    TextSpan span = {line.data(), static_cast<int>(line.size())};
    require((parseListLine(span, settings, &entry, columns) == kLineEntry) == isEntry,
            "a line taken or passed over wrongly");
    if (!isEntry)
      continue;
    const char* begin = line.data();
    const char* end = begin + line.size();
    require(entry.name.data == begin && entry.name.length >= 1 &&
                entry.name.length <= (settings.utf8Output ? 79 : 12),
            "the name is not the line's first word");
    require(entry.description.length >= 0 && entry.description.data >= begin &&
                entry.description.data + entry.description.length <= end,
            "the description lies outside its line");
    require(std::string(entry.name.data, entry.name.length) == name, "a name differs");
    require(std::string(entry.description.data, entry.description.length) == description,
            "a description differs");
  }
}

// `oldEntries` lines more may come from the earlier DESCRIPT.ION, and a
// line may carry up to `extraRoom` bytes of an old line's data after its
// Ctrl-D.
void checkProperties(const std::string& written, const std::vector<ListLine>& lines,
                     size_t oldEntries, size_t extraRoom, bool utf8) {
  // A UTF-8 character takes up to three bytes; /u keeps names of 79.
  const size_t widest = utf8 ? 3 : 1;
  const size_t longestName = (utf8 ? 79 : 12) * widest;
  size_t start = 0;
  if (utf8) {
    require(written.compare(0, kUtf8MarkLength, kUtf8Mark) == 0, "no byte-order mark");
    start = kUtf8MarkLength;
  }
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] == '\r')
      require(i + 1 < written.size() && written[i + 1] == '\n', "a CR stands alone");
    if (written[i] == '\n')
      require(i > 0 && written[i - 1] == '\r', "a line ends in LF alone");
  }
  size_t count = 0;
  size_t at = start;
  while (at < written.size()) {
    size_t end = written.find("\r\n", at);
    bool last = end == std::string::npos;
    std::string line = written.substr(at, last ? std::string::npos : end - at);
    if (last)
      require(!lines.empty() && !lines.back().hasEnd,
              "a line without CR LF, though the list's last line had a line end");
    require(!line.empty() && line[0] != ' ' && line[0] != '\t', "a line starts with a blank");
    size_t space = line.find_first_of(" \t");
    require(space != std::string::npos, "a line without the space after its name");
    require(space <= longestName, "a name longer than its limit");
    require(line.size() <= longestName + 1 + kMaxJoined * widest + extraRoom * widest,
            "a line longer than a name and a description");
    ++count;
    at = last ? written.size() : end + 2;
  }
  require(count <= lines.size() + oldEntries, "more DESCRIPT.ION lines than list lines");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t header[kHeader] = {0, 2, 0, 0, 0xFF, 0};
  memcpy(header, data, size < kHeader ? size : kHeader);
  std::string list;
  if (size > kHeader)
    list.assign(reinterpret_cast<const char*>(data) + kHeader, size - kHeader);

  RunSettings settings;
  settings.stripCounters = header[0] & 1;
  settings.stripDesignators = (header[0] >> 1) & 1;
  settings.skipExistenceCheck = (header[0] >> 2) & 1;
  settings.counterClose = kCloses[(header[0] >> 3) & 3];
  settings.mergeContinuations = (header[0] >> 5) & 1;
  settings.keepOldEntries = (header[0] >> 6) & 1;
  settings.utf8Output = (header[0] >> 7) & 1;
  settings.codePage = (header[1] >> 3) & 1 ? 866 : 437;
  settings.dropColumns = (header[1] >> 4) & 1;

  std::string directory = "C:\\AREA\\";
  if (header[2] >= 160) {
    size_t length = header[2] - 152u;
    if (length > 79)
      length = 79;
    directory = "C:\\";
    while (directory.size() < length - 1)
      directory += static_cast<char>('A' + directory.size() % 26);
    directory += '\\';
  }
  AreaEntry area = {};
  strcpy(area.directoryPath, directory.c_str());
  strcpy(area.listPath, kListPath);
  const std::string descriptIon = directory + "descript.ion";
  const bool pathFits = descriptIon.size() <= 79;

  MemoryHost host;
  host.faults().readChunk = kChunks[header[1] & 7];
  const long readLimit = header[5] == 0 ? -1 : header[5] * 23L;
  host.faults().readLimit = readLimit;
  const long writeLimit = header[3] < 128 || readLimit >= 0 ? -1 : (header[3] - 128) * 16L;
  host.faults().writeLimit = writeLimit;
  host.addDirectory(directory);
  host.addFile(kListPath, list);
  std::vector<ListLine> lines = splitList(list);
  std::vector<OldLine> old;
  std::string oldBytes = kOldDescriptIon;
  if (settings.keepOldEntries) {
    oldBytes = oldDescriptIon(lines, &old);
    if (directory.size() + 13 <= 79)
      host.addFile(directory + "long name.txt", "");
  }
  if (pathFits)
    host.addFile(directory + "DESCRIPT.ION", oldBytes);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name = firstWord(lines[i].body);
    if ((header[4] >> (i % 8)) & 1 && !name.empty() && name.find('\0') == std::string::npos &&
        directory.size() + name.size() <= 79 && !host.find(directory + name))
      host.addFile(directory + name, "");
  }
  const std::vector<std::string> before = host.names();
  // The model asks the host what exists before the run changes anything.
  const std::string expected = crlf(
      modelOutput(lines, settings, directory, host, pathFits ? old : std::vector<OldLine>(),
                  oldBytes));
  checkLineRule(lines, settings);
  // The columns that the list is decided to have, dropped line by line.
  ColumnRun columns = checkColumns(lines, settings);
  checkLineRule(lines, settings, &columns);
  // The same lines as /u reads them: names up to 79 characters, ended by a
  // blank or a tab.
  RunSettings longNames = settings;
  longNames.utf8Output = true;
  checkLineRule(lines, longNames);

  AreaResult outcome;
  {
    HostInUse use(&host);
    outcome = convertArea(area, settings, true);
  }

  require(host.openHandles() == 0, "a file left open or a temporary file left");
  // With /k the earlier DESCRIPT.ION is read whole first, and its reads
  // count towards the limit: once it is reached, even the read that would
  // find the end fails.
  // The program reads the list until its end or its first Ctrl-Z, so a
  // read fails only when neither comes before the limit.
  auto listReadFails = [&list](long limit) {
    return limit >= 0 && static_cast<long>(list.size()) >= limit &&
           list.substr(0, limit).find('\x1a') == std::string::npos;
  };
  // With /d the list is read once before anything else: to its end, or
  // through the read that brings its first Ctrl-Z (reads give the host's
  // chunk at most; the inputs stay far below the stream's own block).
  const bool passFails = settings.dropColumns && listReadFails(readLimit);
  long passRead = 0;
  if (settings.dropColumns && !passFails) {
    const long size = static_cast<long>(list.size());
    const size_t ctrlZ = list.find('\x1a');
    const long chunk = host.faults().readChunk > 0 ? host.faults().readChunk : size + 1;
    passRead = ctrlZ == std::string::npos
                   ? size
                   : std::min(size, (static_cast<long>(ctrlZ) / chunk + 1) * chunk);
    if (readLimit >= 0)
      passRead = std::min(passRead, readLimit);
  }
  const long afterPass = readLimit < 0 ? -1 : passFails ? 0 : readLimit - passRead;
  const bool readsOld = settings.keepOldEntries && pathFits;
  const long oldRead = readsOld ? static_cast<long>(oldBytes.size()) : 0;
  const bool oldReadFails = readsOld && afterPass >= 0 && oldRead >= afterPass;
  const long listLimit = afterPass < 0 ? -1 : afterPass - oldRead;
  const bool readFails = passFails || listReadFails(listLimit);
  std::string expectedOutput;
  AreaOutcome expectedOutcome = kAreaWritten;
  if (!pathFits) {
    expectedOutcome = kAreaUnopened;
    expectedOutput = "\nError opening " + descriptIon + "!";
    require(host.names() == before, "the area was touched though DESCRIPT.ION can't be opened");
  } else if (oldReadFails) {
    // An earlier DESCRIPT.ION that can't be read is left as it was.
    expectedOutcome = kAreaOldUnreadable;
    expectedOutput = "\nError reading " + descriptIon + "!";
    const MemoryHost::Entry* result = host.find(descriptIon);
    require(result && result->bytes == oldBytes && !result->hidden,
            "an unreadable earlier DESCRIPT.ION was changed");
    require(host.names() == before, "the area was touched though the old file can't be read");
  } else {
    expectedOutput = "\nFinding/writing descriptions...";
    const MemoryHost::Entry* result = host.find(descriptIon);
    if (writeLimit >= 0 && static_cast<long>(expected.size()) > writeLimit) {
      expectedOutcome = kAreaWriteFailed;
      expectedOutput += "\nError writing " + descriptIon + "!";
      require(result && result->bytes == oldBytes && !result->hidden,
              "a failed write lost the earlier DESCRIPT.ION");
    } else if (readFails) {
      // A list that can't be read to its end leaves the earlier
      // DESCRIPT.ION as it was.
      expectedOutcome = kAreaReadFailed;
      expectedOutput += std::string("\nError reading ") + kListPath + "!";
      require(result && result->bytes == oldBytes && !result->hidden,
              "a failed read lost the earlier DESCRIPT.ION");
    } else if (expected.empty()) {
      expectedOutcome = kAreaEmptyDeleted;
      require(!result, "an empty DESCRIPT.ION was not deleted");
    } else {
      long lineCount = static_cast<long>(std::count(expected.begin(), expected.end(), '\n'));
      if (expected.back() != '\n')
        ++lineCount;
      require(outcome.written == lineCount, "the count of lines written differs");
      require(result != nullptr, "DESCRIPT.ION is missing");
      size_t extraRoom = 0;
      for (const OldLine& line : old)
        extraRoom = std::max(extraRoom, line.extra.size());
      checkProperties(result->bytes, lines, old.size(), extraRoom, settings.utf8Output);
      require(result->bytes == expected, "DESCRIPT.ION differs from the line rules");
      require(result->hidden, "DESCRIPT.ION is not hidden");
      require(result->name == directory + "DESCRIPT.ION", "the earlier spelling was not kept");
    }
    require(host.contents(kListPath) == list, "the list was changed");
  }
  require(outcome.outcome == expectedOutcome, "the area's outcome differs");
  require(host.output() == crlf(expectedOutput), "unexpected console output");
  return 0;
}
