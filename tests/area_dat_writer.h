// Writes Maximus 2.0x AREA.DAT records as the area compiler lays them out:
// the id "ADAT" at 0, the record length at 4 (16 bits, little-endian), the
// area name at 8, the download path at 398 and the file list at 638.
//
// Every other byte of a record holds something too, as in a real file: the
// message path and description, the upload path, the access strings and
// the override tables.  And the bytes after each terminator are not zero
// (like the stack garbage an old DOS compiler left in its buffers), so a
// reader that looks past a string's end, or at any field it has no business
// with, shows it.
#ifndef BLURBIT_TESTS_AREA_DAT_WRITER_H_
#define BLURBIT_TESTS_AREA_DAT_WRITER_H_

#include <stddef.h>

#include <string>
#include <vector>

struct AreaFields {
  std::string name;
  std::string directory;  // the download path; empty for a message-only area
  std::string list;       // empty: FILES.BBS in the directory
};

const size_t kAreaRecordLength = 1120;
const size_t kAreaNameOffset = 8;
const size_t kAreaDirectoryOffset = 398;
const size_t kAreaListOffset = 638;

/// Writes `text` and its terminator at `offset`, as far as the record goes:
/// a string that reaches the record's end is left without a terminator.
inline void putAreaString(std::string& record, size_t offset, const std::string& text) {
  std::string bytes = text + '\0';
  for (size_t i = 0; i < bytes.size() && offset + i < record.size(); ++i)
    record[offset + i] = bytes[i];
}

/// One record of `length` bytes.  `lengthField` is what offset 4 holds, the
/// record length unless told otherwise.
inline std::string areaRecord(const AreaFields& fields, size_t length = kAreaRecordLength,
                              long lengthField = -1) {
  std::string record(length, '\0');
  // No byte of the record is left zero but the terminators.
  for (size_t i = 0; i < length; ++i)
    record[i] = static_cast<char>((i * 37 + 11) % 255 + 1);
  putAreaString(record, 0, "ADAT");
  unsigned value = static_cast<unsigned>(lengthField < 0 ? static_cast<long>(length) : lengthField);
  if (length > 5) {
    record[4] = static_cast<char>(value & 0xFF);
    record[5] = static_cast<char>((value >> 8) & 0xFF);
  }
  // The fields that the program must not read, filled as the compiler would.
  putAreaString(record, 50, "C:\\MAX\\MSG\\" + fields.name.substr(0, 8) + "\\");
  putAreaString(record, 170, fields.name + " announcements");
  putAreaString(record, 300, "Normal/1C");
  putAreaString(record, 478, "C:\\MAX\\FILE\\UPLOAD\\");
  putAreaString(record, 558, "C:\\MAX\\FILE\\BARRICAD.BBS");
  putAreaString(record, 718, "Files of " + fields.name + " (checked)");
  putAreaString(record, 798, "Sysop");
  // The three fields the program reads.
  putAreaString(record, kAreaNameOffset, fields.name);
  putAreaString(record, kAreaDirectoryOffset, fields.directory);
  putAreaString(record, kAreaListOffset, fields.list);
  return record;
}

/// Whole records one after the other.
inline std::string areaFile(const std::vector<AreaFields>& areas,
                            size_t length = kAreaRecordLength) {
  std::string file;
  for (const AreaFields& area : areas)
    file += areaRecord(area, length);
  return file;
}

#endif  // BLURBIT_TESTS_AREA_DAT_WRITER_H_
