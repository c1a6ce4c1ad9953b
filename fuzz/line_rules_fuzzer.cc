// The line rules: FILES.BBS bytes and settings in, DESCRIPT.ION bytes out,
// through the real text streams and convertArea over the in-memory host;
// and each line through parseListLine alone.
//
// Input: six bytes of settings, then the list.
//   0: bit 0 stripCounters, bit 1 stripDesignators, bit 2 skipExistenceCheck,
//      bits 3-4 the counter's closing bracket
//   1: bits 0-2 the most bytes one read of the list delivers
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

#include <string>
#include <vector>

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

// The entry that the rules make of one line, whether or not its file
// exists: false when the line is none.
bool modelEntry(const std::string& line, const RunSettings& settings, std::string* name,
                std::string* description) {
  // A tab is a blank like a space.
  if (line[0] == '\n' || line[0] == ' ' || line[0] == '\t' || (line.size() > 1 && line[1] == ':'))
    return false;
  size_t space = line.find_first_of(" \t");
  if (space == std::string::npos || space > 12)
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
  std::string rest = line.substr(at);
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

// The DESCRIPT.ION text (line ends as LF) that the rules give for the list.
std::string modelOutput(const std::vector<ListLine>& lines, const RunSettings& settings,
                        const std::string& directory, MemoryHost& host) {
  std::string out;
  for (const ListLine& in : lines) {
    std::string name;
    std::string description;
    if (!modelEntry(ruledLine(in), settings, &name, &description))
      continue;
    if (!settings.skipExistenceCheck) {
      if (name.find('\0') != std::string::npos || directory.size() + name.size() > 79 ||
          !host.pathExists((directory + name).c_str()))
        continue;
    }
    out += name + ' ' + description;
  }
  return out;
}

// parseListLine on each line alone gives the model's entry, as spans that
// lie inside the line.
void checkLineRule(const std::vector<ListLine>& lines, const RunSettings& settings) {
  for (const ListLine& in : lines) {
    const std::string line = ruledLine(in);
    std::string name;
    std::string description;
    bool isEntry = modelEntry(line, settings, &name, &description);
    LineEntry entry;
    TextSpan span = {line.data(), static_cast<int>(line.size())};
    require((parseListLine(span, settings, &entry) == kLineEntry) == isEntry,
            "a line taken or passed over wrongly");
    if (!isEntry)
      continue;
    const char* begin = line.data();
    const char* end = begin + line.size();
    require(entry.name.data == begin && entry.name.length >= 1 && entry.name.length <= 12,
            "the name is not the line's first word");
    require(entry.description.length >= 0 && entry.description.data >= begin &&
                entry.description.data + entry.description.length <= end,
            "the description lies outside its line");
    require(std::string(entry.name.data, entry.name.length) == name, "a name differs");
    require(std::string(entry.description.data, entry.description.length) == description,
            "a description differs");
  }
}

void checkProperties(const std::string& written, const std::vector<ListLine>& lines) {
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] == '\r')
      require(i + 1 < written.size() && written[i + 1] == '\n', "a CR stands alone");
    if (written[i] == '\n')
      require(i > 0 && written[i - 1] == '\r', "a line ends in LF alone");
  }
  size_t count = 0;
  size_t at = 0;
  while (at < written.size()) {
    size_t end = written.find("\r\n", at);
    bool last = end == std::string::npos;
    std::string line = written.substr(at, last ? std::string::npos : end - at);
    if (last)
      require(!lines.empty() && !lines.back().hasEnd,
              "a line without CR LF, though the list's last line had a line end");
    require(!line.empty() && line[0] != ' ' && line[0] != '\t', "a line starts with a blank");
    size_t space = line.find(' ');
    require(space != std::string::npos, "a line without the space after its name");
    require(space <= 12, "a name longer than 12 characters");
    require(line.size() <= 12 + 1 + 254, "a line longer than a name and a description");
    ++count;
    at = last ? written.size() : end + 2;
  }
  require(count <= lines.size(), "more DESCRIPT.ION lines than list lines");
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
  if (pathFits)
    host.addFile(directory + "DESCRIPT.ION", kOldDescriptIon);
  std::vector<ListLine> lines = splitList(list);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name = firstWord(lines[i].body);
    if ((header[4] >> (i % 8)) & 1 && !name.empty() && name.find('\0') == std::string::npos &&
        directory.size() + name.size() <= 79 && !host.find(directory + name))
      host.addFile(directory + name, "");
  }
  const std::vector<std::string> before = host.names();
  // The model asks the host what exists before the run changes anything.
  const std::string expected = crlf(modelOutput(lines, settings, directory, host));
  checkLineRule(lines, settings);

  {
    HostInUse use(&host);
    convertArea(area, settings, true);
  }

  require(host.openHandles() == 0, "a file left open or a temporary file left");
  // The program reads the list until its end or its first Ctrl-Z, so a
  // read fails only when neither comes before the limit.
  const bool readFails = readLimit >= 0 && static_cast<long>(list.size()) >= readLimit &&
                         list.substr(0, readLimit).find('\x1a') == std::string::npos;
  std::string expectedOutput;
  if (!pathFits) {
    expectedOutput = "\nError opening " + descriptIon + "!";
    require(host.names() == before, "the area was touched though DESCRIPT.ION can't be opened");
  } else {
    expectedOutput = "\nFinding/writing descriptions...";
    const MemoryHost::Entry* result = host.find(descriptIon);
    if (writeLimit >= 0 && static_cast<long>(expected.size()) > writeLimit) {
      expectedOutput += "\nError writing " + descriptIon + "!";
      require(result && result->bytes == kOldDescriptIon && !result->hidden,
              "a failed write lost the earlier DESCRIPT.ION");
    } else if (readFails) {
      // A list that can't be read to its end leaves the earlier
      // DESCRIPT.ION as it was.
      expectedOutput += std::string("\nError reading ") + kListPath + "!";
      require(result && result->bytes == kOldDescriptIon && !result->hidden,
              "a failed read lost the earlier DESCRIPT.ION");
    } else if (expected.empty()) {
      require(!result, "an empty DESCRIPT.ION was not deleted");
    } else {
      require(result != nullptr, "DESCRIPT.ION is missing");
      checkProperties(result->bytes, lines);
      require(result->bytes == expected, "DESCRIPT.ION differs from the line rules");
      require(result->hidden, "DESCRIPT.ION is not hidden");
      require(result->name == directory + "DESCRIPT.ION", "the earlier spelling was not kept");
    }
    require(host.contents(kListPath) == list, "the list was changed");
  }
  require(host.output() == crlf(expectedOutput), "unexpected console output");
  return 0;
}
