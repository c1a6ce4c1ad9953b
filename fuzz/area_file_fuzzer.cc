// The area reader: AREA.DAT or FAREA.DAT bytes in, the area table and the
// listing lines out, through readAreaFile over the in-memory host.
//
// Input: one byte of settings, then the area file.
//   0: bits 0-4 choose the excluded drives among C, D, G, Z and "/";
//      bit 5 makes the area file a device that reads as zeros for ever;
//      bit 6 puts an index beside it: the next two bytes (little-endian)
//      say how many of the bytes after them are FAREA.IDX, and the rest is
//      the area file
//
// An AREA.DAT is checked against a plain model of the reader.  Every run is
// checked for what must hold whatever the file holds: at most 256 areas,
// every stored path terminated inside its field and its directory ending
// in a separator, a listing line for each area, no entry written past
// the count, the files closed, and every console line ending in CR LF.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "areas/area_file.h"
#include "fuzz_check.h"
#include "line_ends.h"
#include "memory_host.h"
#include "run_types.h"

namespace {

const char kAreaFile[] = "C:\\MAX\\AREA.DAT";
const char kIndexFile[] = "C:\\MAX\\AREA.IDX";
const char kDriveChoices[] = "CDGZ/";
const unsigned char kUntouched = 0xA5;

struct ModelArea {
  std::string directory;
  std::string list;
};

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// A download path as the conversion needs it: ending in one separator.
std::string endedInSeparator(std::string path) {
  if (path.empty())
    return path;
  size_t n = path.size();
  if (n >= 2 && isSeparator(path[n - 1]) && isSeparator(path[n - 2]) && path[n - 1] != path[n - 2])
    path.pop_back();
  bool backslashes = path.find('\\') != std::string::npos;
  if (path.back() == '/' && backslashes) {
    path.back() = '\\';
    return path;
  }
  if (isSeparator(path.back()) || (path.size() == 2 && path[1] == ':'))
    return path;
  path += backslashes || path.find('/') == std::string::npos ? '\\' : '/';
  return path;
}

bool isFarea(const std::string& bytes) {
  return bytes.size() >= 4 && (bytes.compare(0, 4, "\x3a\x95\x01\x1a", 4) == 0 ||
                               bytes.compare(0, 4, "\x1a\x01\x95\x3a", 4) == 0);
}

char upperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The string at `offset` of the record, up to its NUL within the
// `delivered` bytes that the file holds of it; false when it has none there.
bool recordString(const std::string& record, size_t offset, size_t delivered, std::string* out) {
  size_t end = record.find('\0', offset);
  if (end == std::string::npos || end >= delivered)
    return false;
  *out = record.substr(offset, end - offset);
  return true;
}

struct ModelResult {
  AreaFileOutcome outcome = kAreaFileRead;
  long passedOver = 0;
};

// What the reader must store and print for `bytes`.
std::vector<ModelArea> modelAreas(const std::string& bytes, const std::string& excluded,
                                  std::string* console, ModelResult* result) {
  std::vector<ModelArea> areas;
  const std::string notAreaFile = std::string(kAreaFile) + " is not a Maximus area file.\n";
  if (bytes.empty())
    return areas;
  if (bytes.size() < 6) {
    *console += notAreaFile;
    result->outcome = kAreaFileNotAreaFile;
    return areas;
  }
  size_t length = static_cast<unsigned char>(bytes[4]) |
                  static_cast<size_t>(static_cast<unsigned char>(bytes[5])) << 8;
  if (length < 639) {
    *console += notAreaFile;
    result->outcome = kAreaFileNotAreaFile;
    return areas;
  }
  size_t limit = length < 1120 ? length : 1120;
  for (size_t start = 0; start < bytes.size(); start += length) {
    std::string record = bytes.substr(start, limit);
    const size_t delivered = record.size();
    record.resize(1120, '\0');
    char drive = record[398];
    // A message area, or a file area with "/" alone for its download path.
    if (delivered > 398 && (drive == 0 || (drive == '/' && delivered > 399 && record[399] == 0)))
      continue;
    if (delivered > 398 && excluded.find(upperCase(drive)) != std::string::npos)
      continue;
    std::string name, directory, list;
    if (!recordString(record, 8, delivered, &name)) {
      *console += "Passing over area with no end to its name: its record is damaged.\n";
      ++result->passedOver;
      continue;
    }
    std::string why;
    if (!recordString(record, 398, delivered, &directory) ||
        !recordString(record, 638, delivered, &list))
      why = "a path has no end inside its record.";
    else if (directory.size() > 80 || list.size() > 79 ||
             (directory = endedInSeparator(directory)).size() > 79)
      why = "a path is longer than 79 characters.";
    else if (directory.size() + 12 > 79)  // descript.ion must fit in it
      why = "its directory is longer than 66 characters.";
    if (!why.empty()) {
      *console += "Passing over area " + name + ": " + why + "\n";
      ++result->passedOver;
      continue;
    }
    if (areas.size() == 256) {
      *console += "More than 256 file areas: the rest of the area file was passed over.\n";
      result->outcome = kAreaFileTooMany;
      break;
    }
    areas.push_back({directory, list.empty() ? directory + "FILES.BBS" : list});
    if (name.size() < 10)
      name.resize(10, ' ');
    *console += "Found Area: " + name + " Path: " + directory + "\n";
  }
  return areas;
}

bool untouched(const char* field) {
  for (int i = 0; i < kPathSize; ++i)
    if (static_cast<unsigned char>(field[i]) != kUntouched)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t settings = size > 0 ? data[0] : 0;
  std::string bytes;
  if (size > 1)
    bytes.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool indexed = (settings >> 6) & 1;
  std::string index;
  if (indexed) {
    size_t length = bytes.size() >= 2 ? static_cast<unsigned char>(bytes[0]) |
                                            static_cast<size_t>(static_cast<unsigned char>(bytes[1]))
                                                << 8
                                      : 0;
    bytes.erase(0, bytes.size() < 2 ? bytes.size() : 2);
    if (length > bytes.size())
      length = bytes.size();
    index = bytes.substr(0, length);
    bytes.erase(0, length);
  }

  RunSettings run;
  strcpy(run.areaFilePath, kAreaFile);
  run.useAreaFile = true;
  std::string excluded;
  for (int i = 0; i < 5; ++i)
    if ((settings >> i) & 1)
      excluded += kDriveChoices[i];
  strcpy(run.excludedDrives, excluded.c_str());
  static AreaTable table;
  memset(&table, kUntouched, sizeof table);
  const bool device = (settings >> 5) & 1;

  MemoryHost host;
  if (device)
    host.addDevice(kAreaFile);
  else
    host.addFile(kAreaFile, bytes);
  if (indexed)
    host.addFile(kIndexFile, index);

  AreaFileResult result;
  {
    HostInUse use(&host);
    result = readAreaFile(run, &table);
  }
  const int16_t count = result.count;

  require(count >= 0 && count <= kMaxAreas, "the count is outside the area table");
  require(host.openHandles() == 0, "the area file was left open");
  for (int i = 0; i < kMaxAreas; ++i) {
    const AreaEntry& area = table.areas[i];
    if (i < count) {
      require(memchr(area.directoryPath, 0, kPathSize) != nullptr, "a directory path overruns");
      require(memchr(area.listPath, 0, kPathSize) != nullptr, "a list path overruns");
      require(area.directoryPath[0] != 0, "an area with an empty directory");
      require(excluded.find(upperCase(area.directoryPath[0])) == std::string::npos,
              "an area on an excluded drive");
      size_t length = strnlen(area.directoryPath, kPathSize);
      char last = area.directoryPath[length - 1];
      require(last == '\\' || last == '/' || (length == 2 && last == ':'),
              "a directory that does not end in a separator");
    } else {
      require(untouched(area.directoryPath) && untouched(area.listPath),
              "an entry past the count was written");
    }
  }
  const std::string& output = host.output();
  for (size_t i = 0; i < output.size(); ++i)
    if (output[i] == '\n')
      require(i > 0 && output[i - 1] == '\r', "a console line ends in LF alone");
  require(output.empty() || output.compare(output.size() - 2, 2, "\r\n") == 0,
          "the listing does not end in CR LF");

  size_t listed = 0;
  for (size_t at = output.find("Found Area: "); at != std::string::npos;
       at = output.find("Found Area: ", at + 1))
    ++listed;
  // (A name may hold the words too.)
  require(listed >= static_cast<size_t>(count), "an area without its listing line");
  if (!device && isFarea(bytes)) {
    // Maximus 3: the properties above, and every area's path from the file.
    for (int i = 0; i < count; ++i) {
      std::string directory = table.areas[i].directoryPath;
      require(bytes.find(directory.substr(0, directory.size() - 1)) != std::string::npos,
              "a directory that the file does not hold");
    }
    return 0;
  }

  std::string console;
  std::vector<ModelArea> model;
  ModelResult expected;
  if (device) {
    console = std::string(kAreaFile) + " is not a Maximus area file.\n";
    expected.outcome = kAreaFileNotAreaFile;
  } else {
    model = modelAreas(bytes, excluded, &console, &expected);
  }
  require(result.outcome == expected.outcome, "the outcome differs from the model");
  require(result.passedOver == expected.passedOver, "the records passed over differ");
  require(static_cast<size_t>(count) == model.size(), "the count differs from the model");
  for (int i = 0; i < count; ++i) {
    require(model[i].directory == table.areas[i].directoryPath, "a directory differs");
    require(model[i].list == table.areas[i].listPath, "a list path differs");
  }
  require(output == crlf(console), "the listing differs from the model");
  return 0;
}
