// Writes Maximus 3 FAREA.DAT and FAREA.IDX files as SILT and Maximus NG lay
// them out: the signature 0x1a01953a, then for each record a 64-byte
// header, its override records and a heap of NUL-terminated strings that
// begins with a NUL; the index has a 24-byte entry for each record (the
// name cut to 15 characters, a hash and the record's offset).
//
// The bytes that the program has no business with hold something (the
// access string, upload path and description in the heap, the reserved
// bytes of the header, the override records), so that a reader that looks
// at them shows it.
#ifndef BLURBIT_TESTS_FAREA_DAT_WRITER_H_
#define BLURBIT_TESTS_FAREA_DAT_WRITER_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

const uint16_t kFareaDivisionBegin = 0x4000;
const uint16_t kFareaDivisionEnd = 0x8000;
const uint16_t kFareaTypeCd = 0x0007;

struct FareaArea {
  std::string name;
  std::string download;  // empty: a division's record, say
  std::string list;      // empty: files.bbs in the download path
  uint16_t attributes = 0;
  int overrides = 0;
};

struct FareaLayout {
  bool bigEndian = false;
  size_t overrideSize = 12;  // GCC's; Watcom's is 8
};

/// The file and where each record starts in it.
struct FareaFile {
  std::string dat;
  std::string idx;
  std::vector<size_t> offsets;
};

inline void putFareaWord(std::string& out, size_t at, unsigned value, bool big) {
  out[at + (big ? 1 : 0)] = static_cast<char>(value & 0xFF);
  out[at + (big ? 0 : 1)] = static_cast<char>((value >> 8) & 0xFF);
}

inline void putFareaDword(std::string& out, size_t at, uint32_t value, bool big) {
  putFareaWord(out, at + (big ? 2 : 0), value & 0xFFFF, big);
  putFareaWord(out, at + (big ? 0 : 2), value >> 16, big);
}

/// One record alone: header, overrides and heap.
inline std::string fareaRecord(const FareaArea& area, const FareaLayout& layout, int32_t prior) {
  std::string heap(1, '\0');
  auto add = [&heap](const std::string& text) -> unsigned {
    if (text.empty())
      return 0;  // the heap's leading NUL
    unsigned at = static_cast<unsigned>(heap.size());
    heap += text + '\0';
    return at;
  };
  unsigned acs = add("Normal");
  unsigned name = add(area.name);
  unsigned download = add(area.download);
  unsigned upload = add(area.download.empty() ? "" : "C:\\MAX\\FILE\\UPLOAD\\");
  unsigned list = add(area.list);
  unsigned description = add(area.name.empty() ? "" : "Files of " + area.name);
  std::string header(64, '\0');
  const bool big = layout.bigEndian;
  putFareaWord(header, 0, 64, big);
  putFareaWord(header, 2, static_cast<unsigned>(area.overrides), big);
  putFareaWord(header, 4, static_cast<unsigned>(heap.size()), big);
  putFareaWord(header, 6, 0, big);
  putFareaWord(header, 8, acs, big);
  putFareaWord(header, 10, name, big);
  putFareaWord(header, 12, download, big);
  putFareaWord(header, 14, upload, big);
  putFareaWord(header, 16, list, big);
  putFareaWord(header, 18, description, big);
  putFareaDword(header, 28, static_cast<uint32_t>(prior), big);
  putFareaWord(header, 32, area.attributes, big);
  for (size_t i = 36; i < 64; ++i)
    header[i] = static_cast<char>(0x40 + i);  // reserved: not read
  std::string overrides(area.overrides * layout.overrideSize, '\x55');
  return header + overrides + heap;
}

/// The whole file, and its index.
inline FareaFile fareaFile(const std::vector<FareaArea>& areas, const FareaLayout& layout = {}) {
  std::vector<std::string> records;
  std::vector<size_t> offsets;
  size_t at = 4;
  for (const FareaArea& area : areas) {
    offsets.push_back(at);
    at += fareaRecord(area, layout, 0).size();
  }
  FareaFile file;
  file.dat = std::string(4, '\0');
  putFareaDword(file.dat, 0, 0x1a01953aUL, layout.bigEndian);
  for (size_t k = 0; k < areas.size(); ++k) {
    int32_t prior = k == 0 ? -static_cast<int32_t>(offsets.back() - offsets[0])
                           : static_cast<int32_t>(offsets[k] - offsets[k - 1]);
    file.dat += fareaRecord(areas[k], layout, prior);
    std::string entry(24, '\0');
    std::string shortName = areas[k].name.substr(0, 15);
    entry.replace(0, shortName.size(), shortName);
    putFareaDword(entry, 16, static_cast<uint32_t>(shortName.size() * 7919), layout.bigEndian);
    putFareaDword(entry, 20, static_cast<uint32_t>(offsets[k]), layout.bigEndian);
    file.idx += entry;
  }
  file.offsets = offsets;
  return file;
}

#endif  // BLURBIT_TESTS_FAREA_DAT_WRITER_H_
