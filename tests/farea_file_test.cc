#include "areas/farea_file.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "areas/area_entry.h"
#include "areas/area_file.h"
#include "farea_dat_writer.h"
#include "line_ends.h"
#include "main/command_line.h"
#include "memory_host.h"
#include "run_types.h"

namespace {

const char kDat[] = "C:\\MAX\\FAREA.DAT";
const char kIdx[] = "C:\\MAX\\FAREA.IDX";

using Entries = std::vector<std::pair<std::string, std::string>>;  // directory, list

std::string found(const std::string& name, const std::string& directory) {
  std::string shown = name;
  if (shown.size() < 10)
    shown.resize(10, ' ');
  return "Found Area: " + shown + " Path: " + directory + "\n";
}

std::string damaged(const std::string& path, const std::string& why) {
  return path + " is damaged: " + why + "\n";
}

// The areas of a Maximus 3 system as SILT compiles them from DOS paths:
// the final "/" that it adds to every download path, a list kept
// elsewhere, a CD-ROM area, a division of two areas, a path with no final
// delimiter, overrides, and a long name.
std::vector<FareaArea> siltAreas() {
  return {
      {"Uploads", "C:\\MAX\\FILE\\UPLOAD\\/", ""},
      {"Games", "D:\\FILES\\GAMES\\/", "C:\\MAX\\LISTS\\GAMES.BBS"},
      {"Multimedia", "G:\\CDROM\\MEDIA\\/", "C:\\MAX\\LISTS\\CDMEDIA.BBS", kFareaTypeCd},
      {"Prog", "", "C:\\MAX\\MISC\\PROGDIV", kFareaDivisionBegin},
      {"Prog.Tools", "D:\\FILES\\PROG\\TOOLS\\/", ""},
      {"Prog.Source", "D:\\FILES\\PROG\\SOURCE\\/", "D:\\FILES\\PROG\\SOURCE.BBS"},
      {"", "", "", kFareaDivisionEnd},
      {"Nodelist", "C:\\MAX\\FILE\\NODELIST/", ""},
      {"Sysop", "C:\\MAX\\FILE\\SYSOP\\/", "", 0, 2},
      {"WindowsUtilitiesAndScreenSavers1995", "E:\\WIN\\UTILS\\/", ""},
  };
}

const std::string kSiltListing =
    found("Uploads", "C:\\MAX\\FILE\\UPLOAD\\") + found("Games", "D:\\FILES\\GAMES\\") +
    found("Multimedia", "G:\\CDROM\\MEDIA\\") + found("Prog.Tools", "D:\\FILES\\PROG\\TOOLS\\") +
    found("Prog.Source", "D:\\FILES\\PROG\\SOURCE\\") +
    found("Nodelist", "C:\\MAX\\FILE\\NODELIST\\") + found("Sysop", "C:\\MAX\\FILE\\SYSOP\\") +
    found("WindowsUtilitiesAndScreenSavers1995", "E:\\WIN\\UTILS\\");

const Entries kSiltEntries = {
    {"C:\\MAX\\FILE\\UPLOAD\\", "C:\\MAX\\FILE\\UPLOAD\\files.bbs"},
    {"D:\\FILES\\GAMES\\", "C:\\MAX\\LISTS\\GAMES.BBS"},
    {"G:\\CDROM\\MEDIA\\", "C:\\MAX\\LISTS\\CDMEDIA.BBS"},
    {"D:\\FILES\\PROG\\TOOLS\\", "D:\\FILES\\PROG\\TOOLS\\files.bbs"},
    {"D:\\FILES\\PROG\\SOURCE\\", "D:\\FILES\\PROG\\SOURCE.BBS"},
    {"C:\\MAX\\FILE\\NODELIST\\", "C:\\MAX\\FILE\\NODELIST\\files.bbs"},
    {"C:\\MAX\\FILE\\SYSOP\\", "C:\\MAX\\FILE\\SYSOP\\files.bbs"},
    {"E:\\WIN\\UTILS\\", "E:\\WIN\\UTILS\\files.bbs"},
};

struct FareaCase {
  std::string what;
  std::string dat;
  std::string idx;  // none when empty
  std::vector<std::string> switches;
  int count;
  std::string output;  // before CR LF
  Entries entries;
  bool complete;
  std::vector<std::string> directories = {};  // made on the host
};

std::string withWord(std::string bytes, size_t at, unsigned value) {
  putFareaWord(bytes, at, value, false);
  return bytes;
}

std::string withDword(std::string bytes, size_t at, uint32_t value) {
  putFareaDword(bytes, at, value, false);
  return bytes;
}

std::vector<FareaCase> cases() {
  std::vector<FareaCase> all;
  const FareaFile silt = fareaFile(siltAreas());
  all.push_back({"SILT's areas, walked by the index", silt.dat, silt.idx, {}, 8, kSiltListing,
                 kSiltEntries, true});
  all.push_back({"SILT's areas without an index: the next record confirms the override size",
                 silt.dat, "", {}, 8, kSiltListing, kSiltEntries, true});
  FareaLayout big;
  big.bigEndian = true;
  const FareaFile bigFile = fareaFile(siltAreas(), big);
  all.push_back({"big-endian, as a SPARC build writes it", bigFile.dat, bigFile.idx, {}, 8,
                 kSiltListing, kSiltEntries, true});
  all.push_back({"big-endian without an index", bigFile.dat, "", {}, 8, kSiltListing,
                 kSiltEntries, true});
  FareaLayout watcom;
  watcom.overrideSize = 8;
  const FareaFile narrow = fareaFile(siltAreas(), watcom);
  all.push_back({"8-byte overrides, as a Watcom build writes them", narrow.dat, narrow.idx, {}, 8,
                 kSiltListing, kSiltEntries, true});
  all.push_back({"8-byte overrides without an index", narrow.dat, "", {}, 8, kSiltListing,
                 kSiltEntries, true});
  {
    // The last record has the overrides: the file's end confirms the size.
    std::vector<FareaArea> areas = {{"Uploads", "C:\\UP\\", ""}, {"Sysop", "C:\\SYSOP\\", "", 0, 3}};
    const std::string listing = found("Uploads", "C:\\UP\\") + found("Sysop", "C:\\SYSOP\\");
    const Entries entries = {{"C:\\UP\\", "C:\\UP\\files.bbs"}, {"C:\\SYSOP\\", "C:\\SYSOP\\files.bbs"}};
    all.push_back({"overrides in the last record, without an index",
                   fareaFile(areas).dat, "", {}, 2, listing, entries, true});
    all.push_back({"8-byte overrides in the last record, without an index",
                   fareaFile(areas, watcom).dat, "", {}, 2, listing, entries, true});
  }
  all.push_back({"/xDG", silt.dat, silt.idx, {"/xDG"}, 4,
                 found("Uploads", "C:\\MAX\\FILE\\UPLOAD\\") +
                     found("Nodelist", "C:\\MAX\\FILE\\NODELIST\\") +
                     found("Sysop", "C:\\MAX\\FILE\\SYSOP\\") +
                     found("WindowsUtilitiesAndScreenSavers1995", "E:\\WIN\\UTILS\\"),
                 {kSiltEntries[0], kSiltEntries[5], kSiltEntries[6], kSiltEntries[7]}, true});

  // The paths as each compiler writes them: SILT's added "/" after a
  // backslash or after a name, NG's paths with no final delimiter and its
  // system directory where an area has no list, relative paths.
  {
    std::vector<FareaArea> areas = {
        {"Uncheck", "File\\Uncheck/", ""},
        {"NewUp", "File\\NewUp\\/", ""},
        {"Spool", "spool/file/util/", ""},
        {"NgUpload", "/var/max/data/files/uncheck", "/var/max"},
        {"NgSource", "/var/max/spool/file/source/", "/var/max/spool/file/source.bbs"},
        {"BackFirst", "C:\\FILES\\ODD/\\", ""},
        {"UnixRoot", "/", ""},
        {"Drive", "C:", ""},
    };
    const FareaFile file = fareaFile(areas);
    all.push_back({"download paths as SILT and NG write them", file.dat, file.idx, {}, 7,
                   found("Uncheck", "File\\Uncheck\\") + found("NewUp", "File\\NewUp\\") +
                       found("Spool", "spool/file/util/") +
                       found("NgUpload", "/var/max/data/files/uncheck/") +
                       found("NgSource", "/var/max/spool/file/source/") +
                       found("BackFirst", "C:\\FILES\\ODD\\") + found("Drive", "C:"),
                   {{"File\\Uncheck\\", "File\\Uncheck\\files.bbs"},
                    {"File\\NewUp\\", "File\\NewUp\\files.bbs"},
                    {"spool/file/util/", "spool/file/util/files.bbs"},
                    {"/var/max/data/files/uncheck/", "/var/max/data/files/uncheck/files.bbs"},
                    {"/var/max/spool/file/source/", "/var/max/spool/file/source.bbs"},
                    {"C:\\FILES\\ODD\\", "C:\\FILES\\ODD\\files.bbs"},
                    {"C:", "C:files.bbs"}},
                   true, {"/var/max"}});
  }
  {
    // 66 characters and "\/" make a directory that DESCRIPT.ION fits in;
    // 67 and a separator added make one too long for it; 79 and a
    // separator added make 80.
    const std::string dir66 = "C:\\" + std::string(63, 'D');
    const std::string dir79 = "C:\\" + std::string(76, 'D');
    std::vector<FareaArea> areas = {{"Fits", dir66 + "\\/", "C:\\L.BBS"},
                                    {"TooLong", dir79, "C:\\L.BBS"},
                                    {"NoRoom", dir66 + "E/", ""}};
    const FareaFile file = fareaFile(areas);
    all.push_back({"paths at the limit once they end in a separator", file.dat, file.idx, {}, 1,
                   found("Fits", dir66 + "\\") +
                       "Passing over area TooLong: a path is longer than 79 characters.\n" +
                       "Passing over area NoRoom: its directory is longer than 66 characters.\n",
                   {{dir66 + "\\", "C:\\L.BBS"}}, false});
  }
  {
    const FareaFile empty = fareaFile({});
    all.push_back({"the signature alone", empty.dat, "", {}, 0, "", {}, true});
  }

  // Bad input: the areas before the fault are converted, the rest are not,
  // and the run says so.
  const size_t last = silt.offsets.back();
  const size_t sysop = silt.offsets[8];
  const Entries firstSeven(kSiltEntries.begin(), kSiltEntries.begin() + 7);
  std::string firstSevenLines = kSiltListing.substr(0, kSiltListing.rfind("Found Area:"));
  all.push_back({"cut inside the last record's header", silt.dat.substr(0, last + 30), "", {}, 7,
                 firstSevenLines +
                     damaged(kDat, "it ends inside a record's header; the rest was passed over."),
                 firstSeven, false});
  // A record cut in its heap is passed over as a cut AREA.DAT record is,
  // named if the file holds its name.
  all.push_back({"cut inside the last record's heap", silt.dat.substr(0, silt.dat.size() - 3), "",
                 {}, 7,
                 firstSevenLines + "Passing over area WindowsUtilitiesAndScreenSavers1995: a path "
                                   "has no end inside its record.\n",
                 firstSeven, false});
  all.push_back({"cut inside the last record's name", silt.dat.substr(0, last + 64 + 12), "", {},
                 7,
                 firstSevenLines +
                     "Passing over area with no end to its name: its record is damaged.\n",
                 firstSeven, false});
  all.push_back({"cut inside the overrides", silt.dat.substr(0, sysop + 64 + 5), "", {}, 6,
                 kSiltListing.substr(0, kSiltListing.find("Found Area: Sysop")) +
                     "Passing over area with no end to its name: its record is damaged.\n",
                 Entries(kSiltEntries.begin(), kSiltEntries.begin() + 6), false});
  all.push_back({"a header shorter than 64 bytes", withWord(silt.dat, last, 40), "", {}, 7,
                 firstSevenLines + damaged(kDat, "a record's header is shorter than 64 bytes; the "
                                                 "rest was passed over."),
                 firstSeven, false});
  {
    // A header of 63 bytes is one short, with an index or without; with
    // one whose entries agree with it, the index is passed over too.
    const std::string shorter =
        damaged(kDat, "a record's header is shorter than 64 bytes; the rest was passed over.");
    all.push_back({"a header of 63 bytes", withWord(silt.dat, last, 63), "", {}, 7,
                   firstSevenLines + shorter, firstSeven, false});
    unsigned heap = static_cast<unsigned>(silt.dat.size() - last - 64);
    std::string agreeing = withWord(withWord(silt.dat, last, 63), last + 4, heap + 1);
    all.push_back({"a header of 63 bytes that the index agrees with", agreeing, silt.idx, {"/v"}, 7,
                   std::string(kIdx) + " does not agree with " + kDat +
                       ": its records were found by the area file itself.\n" + firstSevenLines +
                       shorter,
                   firstSeven, false});
  }
  {
    // A division's begin and its end hold no area, even with a download
    // path.
    std::vector<FareaArea> areas = {{"Div", "C:\\DIV\\", "C:\\DIV.BBS", kFareaDivisionBegin},
                                    {"Up", "C:\\UP\\", ""},
                                    {"DivEnd", "C:\\END\\", "", kFareaDivisionEnd}};
    const FareaFile file = fareaFile(areas);
    all.push_back({"divisions with download paths", file.dat, file.idx, {}, 1,
                   found("Up", "C:\\UP\\"), {{"C:\\UP\\", "C:\\UP\\files.bbs"}}, true});
  }
  {
    // String offsets at and past cbHeap: the area is passed over with a
    // notice, the next one read.
    unsigned heap = static_cast<unsigned>(silt.dat.size() - last - 64);
    std::string pastDownload = withWord(silt.dat, sysop + 12, 0x7000);
    all.push_back({"a download path's offset beyond the heap", pastDownload, silt.idx, {}, 7,
                   kSiltListing.substr(0, kSiltListing.find(found("Sysop", "C:\\MAX\\FILE\\SYSOP\\"))) +
                       "Passing over area Sysop: a path has no end inside its record.\n" +
                       found("WindowsUtilitiesAndScreenSavers1995", "E:\\WIN\\UTILS\\"),
                   {kSiltEntries[0], kSiltEntries[1], kSiltEntries[2], kSiltEntries[3],
                    kSiltEntries[4], kSiltEntries[5], kSiltEntries[7]},
                   false});
    all.push_back({"a list's offset at the heap's end", withWord(silt.dat, last + 16, heap), "", {},
                   7,
                   firstSevenLines + "Passing over area WindowsUtilitiesAndScreenSavers1995: a "
                                     "path has no end inside its record.\n",
                   firstSeven, false});
    all.push_back({"a name's offset beyond the heap", withWord(silt.dat, last + 10, heap + 5), "",
                   {}, 7,
                   firstSevenLines +
                       "Passing over area with no end to its name: its record is damaged.\n",
                   firstSeven, false});
    // The heap's last string without its NUL: cbHeap one short.
    std::string unended = silt.dat.substr(0, silt.dat.size() - 1);
    unended = withWord(unended, last + 4, heap - 1);
    all.push_back({"the heap's last string without its end", unended, "", {}, 8,
                   kSiltListing, kSiltEntries, true});
  }
  {
    // No override size explains where the next record starts.
    std::string stray = silt.dat;
    stray = withDword(stray, silt.offsets[9] + 28, 12345);
    all.push_back({"overrides that neither size explains, without an index", stray, "", {}, 6,
                   kSiltListing.substr(0, kSiltListing.find("Found Area: Sysop")) +
                       std::string(kDat) + " is not a Maximus area file.\n",
                   Entries(kSiltEntries.begin(), kSiltEntries.begin() + 6), false});
  }

  // FAREA.IDX: one that points outside the records is damage; one that
  // merely disagrees is passed over, and said with /v.
  {
    std::string pastEnd = withDword(silt.idx, 3 * 24 + 20, static_cast<uint32_t>(silt.dat.size()));
    all.push_back({"an index entry past the file's end", silt.dat, pastEnd, {}, 8,
                   damaged(kIdx, "an entry points past the end of the area file.") + kSiltListing,
                   kSiltEntries, false});
    std::string middle =
        withDword(silt.idx, 4 * 24 + 20, static_cast<uint32_t>(silt.offsets[4] + 20));
    all.push_back({"an index entry into the middle of a record", silt.dat, middle, {}, 8,
                   damaged(kIdx, "an entry points into the middle of a record.") + kSiltListing,
                   kSiltEntries, false});
    std::string intoSignature = withDword(silt.idx, 20, 2);
    all.push_back({"an index entry into the signature", silt.dat, intoSignature, {}, 8,
                   damaged(kIdx, "an entry points into the middle of a record.") + kSiltListing,
                   kSiltEntries, false});
    std::string intoOverrides =
        withDword(silt.idx, 9 * 24 + 20, static_cast<uint32_t>(silt.offsets[9] - 4));
    all.push_back({"an index entry into a record's overrides", silt.dat, intoOverrides, {}, 8,
                   damaged(kIdx, "an entry points into the middle of a record.") + kSiltListing,
                   kSiltEntries, false});
    const std::string disagrees = std::string(kIdx) + " does not agree with " + kDat +
                                  ": its records were found by the area file itself.\n";
    std::string shorter = silt.idx.substr(0, 5 * 24);
    all.push_back({"an index with fewer entries", silt.dat, shorter, {"/v"}, 8,
                   disagrees + kSiltListing, kSiltEntries, true});
    all.push_back({"an index with fewer entries, without /v", silt.dat, shorter, {}, 8,
                   kSiltListing, kSiltEntries, true});
    std::string swapped = silt.idx;
    swapped.replace(24, 24, silt.idx.substr(48, 24));
    swapped.replace(48, 24, silt.idx.substr(24, 24));
    all.push_back({"an index in another order", silt.dat, swapped, {"/v"}, 8,
                   disagrees + kSiltListing, kSiltEntries, true});
    all.push_back({"an index cut inside an entry", silt.dat, silt.idx.substr(0, 100), {"/v"}, 8,
                   disagrees + kSiltListing, kSiltEntries, true});
    all.push_back({"an index with an entry more", silt.dat, silt.idx + silt.idx.substr(9 * 24),
                   {"/v"}, 8, disagrees + kSiltListing, kSiltEntries, true});
  }

  // The table holds 256 areas.
  {
    std::vector<FareaArea> areas;
    std::string lines;
    Entries entries;
    for (int i = 1; i <= 300; ++i) {
      std::string directory = "C:\\FILES\\A" + std::to_string(i) + "\\";
      areas.push_back({"Area" + std::to_string(i), directory + "/", ""});
      if (i <= 256) {
        lines += found("Area" + std::to_string(i), directory);
        entries.push_back({directory, directory + "files.bbs"});
      }
    }
    const FareaFile many = fareaFile(areas);
    all.push_back({"300 areas", many.dat, many.idx, {}, 256,
                   lines + "More than 256 file areas: the rest of the area file was passed over.\n",
                   entries, false});
    areas.resize(256);
    areas.push_back({"Excluded", "X:\\CD\\/", ""});
    areas.push_back({"Prog", "", "C:\\MAX\\MISC\\PROGDIV", kFareaDivisionBegin});
    const FareaFile exactly = fareaFile(areas);
    all.push_back({"256 areas, then records passed over", exactly.dat, exactly.idx, {"/xX"}, 256,
                   lines, entries, true});
  }
  return all;
}

TEST(FareaFile, RecordsGiveListingAndTable) {
  for (const FareaCase& c : cases()) {
    SCOPED_TRACE(c.what);
    MemoryHost host;
    host.addFile(kDat, c.dat);
    if (!c.idx.empty())
      host.addFile(kIdx, c.idx);
    for (const std::string& directory : c.directories)
      host.addDirectory(directory);
    HostInUse use(&host);
    std::vector<std::string> switches = c.switches;
    switches.push_back(std::string("/f") + kDat);
    std::vector<const char*> arguments;
    for (const std::string& s : switches)
      arguments.push_back(s.c_str());
    RunSettings settings;
    ASSERT_EQ(-1, parseCommandLine(static_cast<int>(arguments.size()), arguments.data(), &settings));

    AreaTable table = {};
    AreaFileResult result = readAreaFile(settings, &table);

    EXPECT_EQ(c.count, result.count);
    EXPECT_EQ(c.complete, areaFileComplete(result));
    EXPECT_EQ(crlf(c.output), host.flushedOutput());
    EXPECT_EQ(0, host.openHandles()) << "a file is left open";
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(c.entries[i].first, table.areas[i].directoryPath) << "entry " << i;
      EXPECT_EQ(c.entries[i].second, table.areas[i].listPath) << "entry " << i;
    }
    if (result.count >= 0 && result.count < kMaxAreas) {
      EXPECT_STREQ("", table.areas[result.count].directoryPath) << "written beyond the count";
    }
  }
}

// Records whose overrides the index explains by two sizes, one each: no
// build writes both, so the index is damaged.
TEST(FareaFile, IndexThatShowsTwoOverrideSizes) {
  FareaLayout watcom;
  watcom.overrideSize = 8;
  const FareaArea gcc = {"Gcc", "C:\\GCC\\", "", 0, 2};
  const FareaArea narrow = {"Watcom", "C:\\WATCOM\\", "", 0, 2};
  const FareaArea last = {"Last", "C:\\LAST\\", ""};
  std::string first = fareaRecord(gcc, {}, 0);
  std::string second = fareaRecord(narrow, watcom, static_cast<int32_t>(first.size()));
  std::string dat = fareaFile({}).dat + first + second;
  const size_t offsets[] = {4, 4 + first.size(), 4 + first.size() + second.size()};
  dat += fareaRecord(last, {}, static_cast<int32_t>(second.size()));
  std::string idx;
  for (size_t offset : offsets)
    idx += withDword(std::string(24, 'N'), 20, static_cast<uint32_t>(offset));
  MemoryHost host;
  host.addFile(kDat, dat);
  host.addFile(kIdx, idx);
  HostInUse use(&host);
  RunSettings settings;
  strcpy(settings.areaFilePath, kDat);
  settings.useAreaFile = true;
  AreaTable table = {};
  AreaFileResult result = readAreaFile(settings, &table);
  EXPECT_FALSE(areaFileComplete(result));
  EXPECT_EQ(0u, host.flushedOutput().find(
                    crlf(damaged(kIdx, "an entry points into the middle of a record."))))
      << host.flushedOutput();
}

TEST(FareaFile, SignatureInEitherByteOrder) {
  const unsigned char little[] = {0x3A, 0x95, 0x01, 0x1A};
  const unsigned char big[] = {0x1A, 0x01, 0x95, 0x3A};
  const unsigned char areaDat[] = {'A', 'D', 'A', 'T'};
  EXPECT_EQ(kFareaLittleEndian, fareaByteOrder(little));
  EXPECT_EQ(kFareaBigEndian, fareaByteOrder(big));
  EXPECT_EQ(kNotFarea, fareaByteOrder(areaDat));
}

// How a download path comes to end in one separator, whichever compiler
// wrote it.
TEST(AreaEntry, DownloadPathsEndInOneSeparator) {
  const std::pair<const char*, const char*> paths[] = {
      {"C:\\MAX\\FILE\\UPLOAD\\/", "C:\\MAX\\FILE\\UPLOAD\\"},
      {"C:\\MAX\\FILE\\UPLOAD/\\", "C:\\MAX\\FILE\\UPLOAD\\"},
      {"C:\\MAX\\FILE\\NODELIST/", "C:\\MAX\\FILE\\NODELIST\\"},
      {"Z:\\bbs\\file\\upload", "Z:\\bbs\\file\\upload\\"},
      {"File\\Uncheck/", "File\\Uncheck\\"},
      {"/var/max/file/nodelist", "/var/max/file/nodelist/"},
      {"/var/max/file/upload/", "/var/max/file/upload/"},
      {"//var/max//FILES/GAMES/", "//var/max//FILES/GAMES/"},
      {"spool", "spool\\"},
      {"C:\\FILES\\", "C:\\FILES\\"},
      {"C:", "C:"},
      {"\\", "\\"},
      {"C:\\\\", "C:\\\\"},
  };
  for (const auto& path : paths) {
    char buffer[kDirectoryRoom] = "";
    strcpy(buffer, path.first);
    endInSeparator(buffer);
    EXPECT_STREQ(path.second, buffer) << path.first;
  }
}

}  // namespace
