#include "areas/area_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "area_dat_writer.h"
#include "line_ends.h"
#include "main/command_line.h"
#include "memory_host.h"
#include "run_types.h"

namespace {

const char kAreaDat[] = "C:\\MAX\\AREA.DAT";
const std::string kNotAnAreaFile = std::string(kAreaDat) + " is not a Maximus area file.\n";

using Entries = std::vector<std::pair<std::string, std::string>>;  // directory, list

struct AreaCase {
  std::string what;
  std::vector<std::string> switches;  // before /f
  std::string bytes;                  // the area file
  MemoryHost::Kind kind;
  bool missing;
  int count;
  std::string output;  // before CR LF
  Entries entries;
};

AreaCase file(std::string what, std::string bytes, int count, std::string output, Entries entries,
              std::vector<std::string> switches = {}) {
  return AreaCase{std::move(what), std::move(switches), std::move(bytes), MemoryHost::kFile, false,
                  count, std::move(output), std::move(entries)};
}

std::string found(const std::string& name, const std::string& directory) {
  std::string shown = name;
  if (shown.size() < 10)
    shown.resize(10, ' ');
  return "Found Area: " + shown + " Path: " + directory + "\n";
}

std::string passedOver(const std::string& name, const std::string& why) {
  return "Passing over area " + name + ": " + why + "\n";
}

// Every byte from `from` to the record's end made non-zero, so no string
// that starts there ends inside the record.
std::string unterminatedFrom(std::string record, size_t from) {
  for (size_t i = from; i < record.size(); ++i)
    if (record[i] == '\0')
      record[i] = 'Z';
  return record;
}

std::vector<AreaFields> numberedAreas(int count) {
  std::vector<AreaFields> areas;
  for (int i = 1; i <= count; ++i)
    areas.push_back({"Area" + std::to_string(i), "C:\\FILES\\A" + std::to_string(i) + "\\", ""});
  return areas;
}

std::vector<AreaCase> cases() {
  std::vector<AreaCase> all;
  const AreaFields uploads = {"Uploads", "C:\\MAX\\FILE\\UPLOAD\\", ""};
  const AreaFields games = {"Games", "D:\\FILES\\GAMES\\", "C:\\MAX\\LISTS\\GAMES.BBS"};
  const Entries uploadsEntry = {{"C:\\MAX\\FILE\\UPLOAD\\", "C:\\MAX\\FILE\\UPLOAD\\FILES.BBS"}};
  const std::string uploadsLine = "Found Area: Uploads    Path: C:\\MAX\\FILE\\UPLOAD\\\n";

  all.push_back(file("names of 9, 10 and 14 characters, and an empty one",
                     areaFile({{"NineChars", "C:\\NINE\\", ""},
                               {"TenLetters", "C:\\TEN\\", ""},
                               {"FourteenLetter", "C:\\FOURTEEN\\", ""},
                               {"", "C:\\NONAME\\", ""}}),
                     4,
                     "Found Area: NineChars  Path: C:\\NINE\\\n"
                     "Found Area: TenLetters Path: C:\\TEN\\\n"
                     "Found Area: FourteenLetter Path: C:\\FOURTEEN\\\n"
                     "Found Area:            Path: C:\\NONAME\\\n",
                     {{"C:\\NINE\\", "C:\\NINE\\FILES.BBS"},
                      {"C:\\TEN\\", "C:\\TEN\\FILES.BBS"},
                      {"C:\\FOURTEEN\\", "C:\\FOURTEEN\\FILES.BBS"},
                      {"C:\\NONAME\\", "C:\\NONAME\\FILES.BBS"}}));

  // A download path without its final backslash gets one: "NEW" and
  // "FILES.BBS" must not run together into another file's name.
  all.push_back(file("the default list, with and without the final backslash, and an explicit "
                     "list in another directory",
                     areaFile({uploads, {"NoSlash", "C:\\MAX\\FILE\\NEW", ""}, games}), 3,
                     uploadsLine + "Found Area: NoSlash    Path: C:\\MAX\\FILE\\NEW\\\n" +
                         "Found Area: Games      Path: D:\\FILES\\GAMES\\\n",
                     {uploadsEntry[0],
                      {"C:\\MAX\\FILE\\NEW\\", "C:\\MAX\\FILE\\NEW\\FILES.BBS"},
                      {"D:\\FILES\\GAMES\\", "C:\\MAX\\LISTS\\GAMES.BBS"}}));

  // Records with no download path are passed over in silence, and the
  // records after them are still found at their own places.
  all.push_back(file("empty directory paths",
                     areaFile({{"MsgOnly", "", "C:\\MAX\\LISTS\\MSG.BBS"},
                               uploads,
                               {"General", "", ""},
                               {"", "", ""},
                               games}),
                     2, uploadsLine + found("Games", "D:\\FILES\\GAMES\\"),
                     {uploadsEntry[0], {"D:\\FILES\\GAMES\\", "C:\\MAX\\LISTS\\GAMES.BBS"}}));

  const std::string drives = areaFile({{"LowerG", "g:\\CD\\", ""},
                                       {"UpperG", "G:\\CD2\\", ""},
                                       {"OnH", "H:\\ARC\\", ""},
                                       {"OnD", "D:\\FILES\\", ""},
                                       {"Rooted", "\\FILES\\MISC\\", ""}});
  const std::string lowerG = found("LowerG", "g:\\CD\\");
  const std::string upperG = found("UpperG", "G:\\CD2\\");
  const std::string onH = found("OnH", "H:\\ARC\\");
  const std::string onD = found("OnD", "D:\\FILES\\");
  const std::string rooted = found("Rooted", "\\FILES\\MISC\\");
  const Entries gEntries = {{"g:\\CD\\", "g:\\CD\\FILES.BBS"}, {"G:\\CD2\\", "G:\\CD2\\FILES.BBS"}};
  const Entries hEntry = {{"H:\\ARC\\", "H:\\ARC\\FILES.BBS"}};
  const Entries dEntry = {{"D:\\FILES\\", "D:\\FILES\\FILES.BBS"}};
  const Entries rootedEntry = {{"\\FILES\\MISC\\", "\\FILES\\MISC\\FILES.BBS"}};
  auto join = [](std::vector<Entries> parts) {
    Entries joined;
    for (const Entries& part : parts)
      joined.insert(joined.end(), part.begin(), part.end());
    return joined;
  };
  all.push_back(file("no drive excluded", drives, 5, lowerG + upperG + onH + onD + rooted,
                     join({gEntries, hEntry, dEntry, rootedEntry})));
  all.push_back(file("/xg", drives, 3, onH + onD + rooted, join({hEntry, dEntry, rootedEntry}),
                     {"/xg"}));
  all.push_back(file("/xG", drives, 3, onH + onD + rooted, join({hEntry, dEntry, rootedEntry}),
                     {"/xG"}));
  all.push_back(file("/xGH", drives, 2, onD + rooted, join({dEntry, rootedEntry}), {"/xGH"}));
  // A path that starts with a backslash has that very character compared.
  all.push_back(file("/x\\ passes over the path that starts with a backslash", drives, 4,
                     lowerG + upperG + onH + onD, join({gEntries, hEntry, dEntry}), {"/x\\"}));

  all.push_back(file("a file of one record", areaRecord(uploads), 1, uploadsLine, uploadsEntry));
  all.push_back(file("a file of one record of the shortest length",
                     areaRecord(uploads, 639), 1, uploadsLine, uploadsEntry));
  // At 639 bytes the list field holds its terminator alone: a record that
  // names a list does not fit, and is passed over.
  all.push_back(file("three records of the shortest length",
                     areaFile({uploads, games, {"Games2", "D:\\FILES\\GAMES\\", ""}}, 639), 2,
                     uploadsLine + passedOver("Games", "a path has no end inside its record.") +
                         found("Games2", "D:\\FILES\\GAMES\\"),
                     {uploadsEntry[0], {"D:\\FILES\\GAMES\\", "D:\\FILES\\GAMES\\FILES.BBS"}}));
  // Two records of 700 bytes, the second cut after its download path: the
  // whole file fits in one read of 1120 bytes.  The list field was never
  // delivered, so the second record is passed over.
  all.push_back(file("two short records within 1120 bytes",
                     areaRecord(uploads, 700) +
                         areaRecord({"New", "C:\\NEW\\", ""}, 700).substr(0, 420),
                     1, uploadsLine + passedOver("New", "a path has no end inside its record."),
                     uploadsEntry));
  all.push_back(file("an empty file", "", 0, "", {}));
  {
    AreaCase missing =
        file("a missing file", "", 0, std::string("\nCan't find or open ") + kAreaDat, {});
    missing.missing = true;
    all.push_back(missing);
  }
  // Only the first record's length counts.
  {
    std::string bytes = areaRecord(uploads) + areaRecord(games, kAreaRecordLength, 0xFFFF) +
                        areaRecord({"Last", "E:\\LAST\\", ""}, kAreaRecordLength, 12);
    all.push_back(file("later records' length fields are not read", bytes, 3,
                       uploadsLine + found("Games", "D:\\FILES\\GAMES\\") +
                           found("Last", "E:\\LAST\\"),
                       {uploadsEntry[0],
                        {"D:\\FILES\\GAMES\\", "C:\\MAX\\LISTS\\GAMES.BBS"},
                        {"E:\\LAST\\", "E:\\LAST\\FILES.BBS"}}));
  }

  // What no compiler writes: a length that does not hold the list field,
  // or a file too short to hold the length at all.
  all.push_back(file("a record length of 638", areaFile({uploads, games}, 638), 0,
                     kNotAnAreaFile, {}));
  all.push_back(file("a record length of 0", areaRecord(uploads, kAreaRecordLength, 0), 0,
                     kNotAnAreaFile, {}));
  all.push_back(file("a file of 5 bytes", std::string("ADAT\x60", 5), 0, kNotAnAreaFile, {}));
  all.push_back(file("a file of 1 byte", "A", 0, kNotAnAreaFile, {}));
  {
    AreaCase device = file("a device", "", 0, kNotAnAreaFile, {});
    device.kind = MemoryHost::kDevice;
    all.push_back(device);
    AreaCase directory = file("a directory", "", 0, kNotAnAreaFile, {});
    directory.kind = MemoryHost::kDirectory;
    all.push_back(directory);
  }

  // The 64-bit Unix build of Maximus writes records of 1248 bytes.
  all.push_back(file("records of 1248 bytes",
                     areaFile({uploads, {"Empty", "", ""}, games, {"Cdrom", "G:\\CD\\", ""}}, 1248),
                     3,
                     uploadsLine + found("Games", "D:\\FILES\\GAMES\\") +
                         found("Cdrom", "G:\\CD\\"),
                     {uploadsEntry[0],
                      {"D:\\FILES\\GAMES\\", "C:\\MAX\\LISTS\\GAMES.BBS"},
                      {"G:\\CD\\", "G:\\CD\\FILES.BBS"}}));

  // A last record shorter than the others: what the read did not deliver is
  // zero, never what the record before it held, and no string ends in it.
  // A path cut after a backslash would name its parent directory.
  const std::string gamesLine = found("Games", "D:\\FILES\\GAMES\\");
  const Entries gamesEntry = {{"D:\\FILES\\GAMES\\", "C:\\MAX\\LISTS\\GAMES.BBS"}};
  const std::string uploadsCut = passedOver("Uploads", "a path has no end inside its record.");
  all.push_back(file("a last record cut before its download path",
                     areaRecord(games) + areaRecord(uploads).substr(0, 300), 1,
                     gamesLine + uploadsCut, gamesEntry));
  all.push_back(file("a last record cut inside its download path, after a backslash",
                     areaRecord(games) + areaRecord(uploads).substr(0, kAreaDirectoryOffset + 7), 1,
                     gamesLine + uploadsCut, gamesEntry));
  all.push_back(file("a last record cut before its list path",
                     areaRecord(games) + areaRecord(uploads).substr(0, 430), 1,
                     gamesLine + uploadsCut, gamesEntry));
  all.push_back(file("a last record cut inside its name",
                     areaRecord(games) + areaRecord(uploads).substr(0, kAreaNameOffset + 3), 1,
                     gamesLine + "Passing over area with no end to its name: its record is damaged.\n",
                     gamesEntry));
  // The Unix area compiler stores "/" for a file area with no download
  // path: no area, as for a message area.  "/" with more after it is a path.
  all.push_back(file("a download path of \"/\" alone",
                     areaFile({{"NoPath", "/", ""}, games, {"Root", "/files/", ""}}), 2,
                     gamesLine + found("Root", "/files/"),
                     {gamesEntry[0], {"/files/", "/files/FILES.BBS"}}));

  // Strings that don't end, or don't fit: the area is passed over, named,
  // and the next record is read as usual.
  all.push_back(file("a name with no end", unterminatedFrom(areaRecord(games), 8) + areaRecord(uploads),
                     1,
                     "Passing over area with no end to its name: its record is damaged.\n" +
                         uploadsLine,
                     uploadsEntry));
  all.push_back(file("a download path with no end",
                     unterminatedFrom(areaRecord(games), 398) + areaRecord(uploads), 1,
                     passedOver("Games", "a path has no end inside its record.") + uploadsLine,
                     uploadsEntry));
  all.push_back(file("a list path with no end",
                     unterminatedFrom(areaRecord(games), 638) + areaRecord(uploads), 1,
                     passedOver("Games", "a path has no end inside its record.") + uploadsLine,
                     uploadsEntry));
  {
    // A path that ends only in the 1248-byte record's bytes beyond 1120.
    std::string record = unterminatedFrom(areaRecord(games, 1248), 398);
    record[1200] = '\0';
    all.push_back(file("a download path that ends beyond the first 1120 bytes",
                       record + areaRecord(uploads, 1248), 1,
                       passedOver("Games", "a path has no end inside its record.") + uploadsLine,
                       uploadsEntry));
  }
  const std::string dir79 = "C:\\" + std::string(75, 'D') + "\\";  // 79 characters
  const std::string dir67 = "C:\\" + std::string(63, 'D') + "\\";  // 66 and the backslash
  const std::string dir68 = "C:\\" + std::string(64, 'D') + "\\";
  const std::string list79 = "C:\\LISTS\\" + std::string(66, 'L') + ".BBS";
  // DESCRIPT.ION's path, the longest that an area needs, must fit in 79.
  all.push_back(file("a directory of 66 characters, with its own list of 79 or the default",
                     areaFile({{"Long", dir67, list79}, {"Default", dir67, ""}}), 2,
                     found("Long", dir67) + found("Default", dir67),
                     {{dir67, list79}, {dir67, dir67 + "FILES.BBS"}}));
  for (const std::string& list : {std::string(), std::string("C:\\L.BBS")})
    all.push_back(file("a directory of 67 characters, list " + list,
                       areaFile({{"Sixty7", dir68, list}, uploads}), 1,
                       passedOver("Sixty7", "its directory is longer than 66 characters.") +
                           uploadsLine,
                       uploadsEntry));
  all.push_back(file("a download path of 80 characters",
                     areaFile({{"Long", dir79 + "X", "C:\\LISTS\\LONG.BBS"}, uploads}), 1,
                     passedOver("Long", "a path is longer than 79 characters.") + uploadsLine,
                     uploadsEntry));
  all.push_back(file("a list path of 80 characters",
                     areaFile({{"Long", "C:\\LONG\\", list79 + "X"}, uploads}), 1,
                     passedOver("Long", "a path is longer than 79 characters.") + uploadsLine,
                     uploadsEntry));

  // The table holds 256 areas.
  {
    std::string lines;
    Entries entries;
    for (const AreaFields& area : numberedAreas(256)) {
      lines += found(area.name, area.directory);
      entries.push_back({area.directory, area.directory + "FILES.BBS"});
    }
    std::vector<AreaFields> exactly = numberedAreas(256);
    exactly.push_back({"Messages", "", ""});
    exactly.push_back({"Excluded", "X:\\CD\\", ""});
    all.push_back(file("256 areas, then records passed over", areaFile(exactly), 256, lines,
                       entries, {"/xX"}));
    all.push_back(file("300 areas", areaFile(numberedAreas(300)), 256,
                       lines + "More than 256 file areas: the rest of the area file was passed "
                               "over.\n",
                       entries));
  }
  return all;
}

TEST(AreaFile, RecordsGiveListingAndTable) {
  for (const AreaCase& c : cases()) {
    SCOPED_TRACE(c.what);
    MemoryHost host;
    if (!c.missing) {
      if (c.kind == MemoryHost::kFile)
        host.addFile(kAreaDat, c.bytes);
      else if (c.kind == MemoryHost::kDevice)
        host.addDevice(kAreaDat);
      else
        host.addDirectory(kAreaDat);
    }
    HostInUse use(&host);
    std::vector<std::string> switches = c.switches;
    switches.push_back(std::string("/f") + kAreaDat);
    std::vector<const char*> arguments;
    for (const std::string& s : switches)
      arguments.push_back(s.c_str());
    RunSettings settings;
    ASSERT_EQ(-1, parseCommandLine(static_cast<int>(arguments.size()), arguments.data(), &settings));

    AreaTable table = {};
    AreaFileResult result = readAreaFile(settings, &table);
    int16_t count = result.count;

    EXPECT_EQ(c.count, count);
    EXPECT_EQ(crlf(c.output), host.flushedOutput());
    EXPECT_EQ(0, host.openHandles()) << "the area file is left open";
    for (size_t i = 0; i < c.entries.size() && i < static_cast<size_t>(kMaxAreas); ++i) {
      EXPECT_EQ(c.entries[i].first, table.areas[i].directoryPath) << "entry " << i;
      EXPECT_EQ(c.entries[i].second, table.areas[i].listPath) << "entry " << i;
    }
    if (count >= 0 && count < kMaxAreas) {
      EXPECT_STREQ("", table.areas[count].directoryPath) << "written beyond the count";
      EXPECT_STREQ("", table.areas[count].listPath) << "written beyond the count";
    }
  }
}

}  // namespace
