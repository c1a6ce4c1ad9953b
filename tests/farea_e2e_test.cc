// The program run over the file areas of a Maximus 3 or Maximus NG
// FAREA.DAT: the real files that their own programs wrote, and files of our
// own where the real ones name folders that no test may make.
#include <gtest/gtest.h>
#include <strings.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "area_dat_writer.h"
#include "e2e_harness.h"
#include "farea_dat_writer.h"

namespace {

const char kDone[] = "\n\nDone! Good luck, and win awards!\n";
const char kFinding[] = "\nFinding/writing descriptions...";

std::string maximus3(const std::string& file) {
  return realDataDirectory() + "/maximus3/" + file;
}

std::string overAreas(const std::string& areaFile, const std::string& lines) {
  return bannerText() +
         consoleText("\nSearching " + areaFile + " for file areas...\n" + lines + kDone);
}

std::string found(const std::string& name, const std::string& directory) {
  std::string shown = name;
  if (shown.size() < 10)
    shown.resize(10, ' ');
  return "Found Area: " + shown + " Path: " + directory + "\n";
}

bool holdsName(const std::string& directory, const std::string& name) {
  for (const std::string& entry : listDirectory(directory))
    if (strcasecmp(entry.c_str(), name.c_str()) == 0)
      return true;
  return false;
}

// An area's folder: a list of one file there and one that is not.
void makeArea(ScratchTree& tree, const std::string& folder, const std::string& listPath,
              const std::string& file) {
  tree.write(listPath, file + " /t [3] In " + folder + "\r\nGONE.ZIP Not here\r\n");
  tree.write(folder + "/" + file, "PK");
}

std::string described(const std::string& folder, const std::string& file) {
  return file + " [3] In " + folder + "\r\n";
}

struct RealArea {
  std::string folder;  // under the tree
  std::string list;    // under the tree
  std::string file;
};

// The areas of the real dos/farea.dat on drives C, D, E and G of a
// Wine-style drive table, each a folder of the tree.  The lists are named
// in either case: Maximus 3 looks for files.bbs, the DOS view finds any.
const RealArea kDosAreas[] = {
    {"c/MAX/FILE/UPLOAD", "c/MAX/FILE/UPLOAD/files.bbs", "NEWUP.ZIP"},
    {"d/FILES/GAMES", "c/MAX/LISTS/GAMES.BBS", "DOOM.ZIP"},
    {"g/CDROM/MEDIA", "c/MAX/LISTS/CDMEDIA.BBS", "MODS.ZIP"},
    {"d/FILES/PROG/TOOLS", "d/FILES/PROG/TOOLS/FILES.BBS", "TASM.ZIP"},
    {"d/FILES/PROG/SOURCE", "d/FILES/PROG/SOURCE.BBS", "QSORT.ZIP"},
    {"c/MAX/FILE/NODELIST", "c/MAX/FILE/NODELIST/files.bbs", "NODELIST.A12"},
    {"c/MAX/FILE/SYSOP", "c/MAX/FILE/SYSOP/Files.Bbs", "SECRET.ZIP"},
    {"e/WIN/UTILS", "e/WIN/UTILS/files.bbs", "SAVER.ZIP"},
};

// SILT's FAREA.DAT with DOS paths: every area converted, the division's
// records and its display file passed over, the index beside it used.
TEST(FareaEndToEnd, RealDosFareaConvertsEveryArea) {
  NEED_REAL_DATA(realDataDirectory() + "/maximus3", "dos/farea.dat", "dos/farea.idx");
  ScratchTree tree;
  std::string devices = tree.makeDirectory("prefix/dosdevices");
  for (const char* drive : {"c", "d", "e", "g"}) {
    std::string root = tree.makeDirectory(drive);
    ASSERT_EQ(0, symlink(root.c_str(), (devices + "/" + drive + ":").c_str()));
  }
  for (const RealArea& area : kDosAreas)
    makeArea(tree, area.folder, area.list, area.file);
  tree.write("c/MAX/MISC/PROGDIV", "The division's display file: no list\r\n");
  // Where Maximus keeps it, and named as Maximus does: the drive table has
  // no drive for the real data's folder.
  tree.write("c/MAX/FAREA.DAT", readBytes(maximus3("dos/farea.dat")));
  tree.write("c/MAX/FAREA.IDX", readBytes(maximus3("dos/farea.idx")));
  std::string areaFile = "C:\\MAX\\FAREA.DAT";

  RunResult run = runProgram(tree.root(), {"/f" + areaFile}, {"WINEPREFIX=" + tree.path("prefix")});

  EXPECT_EQ(0, run.status);
  EXPECT_EQ(overAreas(areaFile,
                      found("Uploads", "C:\\MAX\\FILE\\UPLOAD\\") +
                          found("Games", "D:\\FILES\\GAMES\\") +
                          found("Multimedia", "G:\\CDROM\\MEDIA\\") +
                          found("Prog.Tools", "D:\\FILES\\PROG\\TOOLS\\") +
                          found("Prog.Source", "D:\\FILES\\PROG\\SOURCE\\") +
                          found("Nodelist", "C:\\MAX\\FILE\\NODELIST\\") +
                          found("Sysop", "C:\\MAX\\FILE\\SYSOP\\") +
                          found("WindowsUtilitiesAndScreenSavers1995", "E:\\WIN\\UTILS\\") +
                          kFinding),
            run.output);
  for (const RealArea& area : kDosAreas) {
    SCOPED_TRACE(area.folder);
    std::string written = tree.path(area.folder + "/descript.ion");
    EXPECT_EQ(described(area.folder, area.file), readBytes(written));
    EXPECT_EQ(2, dosAttributeBits(written));
  }
  EXPECT_EQ(std::vector<std::string>({"PROGDIV"}), listDirectory(tree.path("c/MAX/MISC")));
  EXPECT_EQ(std::vector<std::string>({"FAREA.DAT", "FAREA.IDX", "FILE", "LISTS", "MISC"}),
            listDirectory(tree.path("c/MAX")));
  EXPECT_EQ(std::vector<std::string>({"CDMEDIA.BBS", "GAMES.BBS"}),
            listDirectory(tree.path("c/MAX/LISTS")));
  EXPECT_EQ(std::vector<std::string>({"WIN"}), listDirectory(tree.path("e")));
}

// Paths relative to the current directory, where Maximus runs: the sample
// areas that Maximus 3 ships (File\Uncheck), and those of its Unix port
// (spool/file/...), two of which share a folder.
TEST(FareaEndToEnd, RealRelativePathsLieUnderTheCurrentDirectory) {
  NEED_REAL_DATA(realDataDirectory() + "/maximus3", "sample/farea.dat", "sample-unix/farea.dat");
  struct Case {
    std::string file;
    std::vector<std::pair<std::string, std::string>> areas;  // name, folder
    std::string listing;
  };
  const Case cases[] = {
      {"sample/farea.dat",
       {{"0", "File/Uncheck"}, {"1", "File/NewUp"}, {"2", "File/Util"}, {"3", "File/Max"}},
       found("0", "File\\Uncheck\\") + found("1", "File\\NewUp\\") + found("2", "File\\Util\\") +
           found("3", "File\\Max\\")},
      {"sample-unix/farea.dat",
       {{"0", "spool/file/uncheck"}, {"1", "spool/file/newup"}, {"2", "spool/file/util"}},
       found("0", "spool/file/uncheck/") + found("1", "spool/file/newup/") +
           found("2", "spool/file/util/") + found("3", "spool/file/util/")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScratchTree tree;
    for (const auto& area : c.areas)
      makeArea(tree, area.second, area.second + "/files.bbs", "AREA" + area.first + ".ZIP");
    std::string areaFile = maximus3(c.file);

    RunResult run = runProgram(tree.root(), {"/f" + areaFile});

    EXPECT_EQ(0, run.status);
    EXPECT_EQ(overAreas(areaFile, c.listing + kFinding), run.output);
    for (const auto& area : c.areas)
      EXPECT_EQ(described(area.second, "AREA" + area.first + ".ZIP"),
                readBytes(tree.path(area.second + "/descript.ion")))
          << area.second;
  }
}

// The Unix files name folders under /var/max, /srv and /mnt, which no test
// makes: those areas are listed and their lists looked for; the relative
// ones of unix/ are converted.  NG's system directory, given where an area
// has no list, is no list.
TEST(FareaEndToEnd, RealUnixAndNgFilesAreListedAndEachListLookedFor) {
  NEED_REAL_DATA(realDataDirectory() + "/maximus3", "unix/farea.dat", "ng/ng_farea.dat",
                 "area-dat-2x/area.dat");
  if (holdsName("/var", "max") || holdsName("/srv", "files") || holdsName("/mnt", "cdrom"))
    GTEST_SKIP() << "this machine has folders that the areas name";
  ScratchTree tree;
  makeArea(tree, "spool/file/util", "spool/file/util/files.bbs", "UTIL.ZIP");
  makeArea(tree, "spool/file/source", "spool/file/source.bbs", "SOURCE.ZIP");
  makeArea(tree, "spool/file/sysop", "spool/file/sysop/FILES.BBS", "SYSOP.ZIP");
  auto missing = [](const std::string& list) { return "\nCan't find or open " + list; };
  struct Case {
    std::string file;
    std::string listing;
    std::string conversions;
  };
  const Case cases[] = {
      {"unix/farea.dat",
       found("Uploads", "/var/max/file/upload/") + found("Games", "/srv/files/games/") +
           found("Multimedia", "/mnt/cdrom/media/") + found("Prog.Tools", "spool/file/util/") +
           found("Prog.Source", "spool/file/source/") +
           found("Nodelist", "/var/max/file/nodelist/") + found("Sysop", "spool/file/sysop/") +
           found("WindowsUtilitiesAndScreenSavers1995", "/srv/files/win/utils/"),
       missing("/var/max/file/upload/files.bbs") + missing("/var/max/lists/games.bbs") +
           missing("/var/max/lists/cdmedia.bbs") +
           missing("/var/max/file/nodelist/files.bbs") + missing("/srv/files/win/utils/files.bbs")},
      {"ng/ng_farea.dat",
       found("0", "/var/max/data/files/uncheck/") + found("1", "/var/max/data/files/newup/") +
           found("2", "/var/max/data/files/util/") + found("3", "/var/max/data/files/util/"),
       missing("/var/max") + missing("/var/max") + missing("/var/max") + missing("/var/max")},
      // The AREA.DAT that SILT 3.03 still writes: its division records and
      // its message area are no file areas.
      {"area-dat-2x/area.dat",
       found("Uploads", "//var/max//MAX/FILE/UPLOAD/") + found("Games", "//var/max//FILES/GAMES/") +
           found("Multimedia", "//var/max//CDROM/MEDIA/") +
           found("Prog.Tools", "//var/max//FILES/PROG/TOOLS/") +
           found("Prog.Source", "//var/max//FILES/PROG/SOURCE/") +
           found("Nodelist", "//var/max//MAX/FILE/NODELIST/") +
           found("Sysop", "//var/max//MAX/FILE/SYSOP/") +
           found("WindowsUtilitiesAndScreenSavers1995", "//var/max//WIN/UTILS/"),
       missing("//var/max//MAX/FILE/UPLOAD/FILES.BBS") + missing("//var/max//MAX/LISTS/GAMES.BBS") +
           missing("//var/max//MAX/LISTS/CDMEDIA.BBS") +
           missing("//var/max//FILES/PROG/TOOLS/FILES.BBS") +
           missing("//var/max//FILES/PROG/SOURCE.BBS") +
           missing("//var/max//MAX/FILE/NODELIST/FILES.BBS") +
           missing("//var/max//MAX/FILE/SYSOP/FILES.BBS") +
           missing("//var/max//WIN/UTILS/FILES.BBS")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string areaFile = maximus3(c.file);

    RunResult run = runProgram(tree.root(), {"/f" + areaFile});

    EXPECT_EQ(2, run.status);
    EXPECT_EQ(overAreas(areaFile, c.listing + c.conversions), run.output);
  }
  EXPECT_EQ(described("spool/file/util", "UTIL.ZIP"),
            readBytes(tree.path("spool/file/util/descript.ion")));
  EXPECT_EQ(described("spool/file/source", "SOURCE.ZIP"),
            readBytes(tree.path("spool/file/source/descript.ion")));
  EXPECT_EQ(described("spool/file/sysop", "SYSOP.ZIP"),
            readBytes(tree.path("spool/file/sysop/descript.ion")));
}

// NG's way, in folders of the test's own: no final delimiter on a download
// path, and the system directory where an area has no list.
TEST(FareaEndToEnd, NgPathsAndItsSystemDirectoryForNoList) {
  ScratchTree tree;
  std::string system = dosPathOf(tree.makeDirectory("max"));
  std::string uploads = dosPathOf(tree.path("max/file/upload"));
  std::string games = dosPathOf(tree.path("srv/games"));
  makeArea(tree, "max/file/upload", "max/file/upload/files.bbs", "NEWUP.ZIP");
  makeArea(tree, "srv/games", "max/lists/games.bbs", "DOOM.ZIP");
  FareaFile file = fareaFile({{"Prog", "", "misc/progdiv", kFareaDivisionBegin},
                              {"", "", "", kFareaDivisionEnd},
                              {"Uploads", uploads, system},
                              {"Games", games, dosPathOf(tree.path("max/lists/games.bbs"))}});
  std::string areaFile = tree.write("max/run/tmp/ng_farea.dat", file.dat);
  tree.write("max/run/tmp/ng_farea.idx", file.idx);

  RunResult run = runProgram(tree.root(), {"/f" + areaFile, "/v"});

  EXPECT_EQ(0, run.status);
  EXPECT_EQ(overAreas(areaFile, found("Uploads", uploads + "\\") + found("Games", games + "\\") +
                                    kFinding + "\n1 description written to " + uploads +
                                    "\\descript.ion\n1 list line passed over: 1 name not found" +
                                    "\n1 description written to " + games +
                                    "\\descript.ion\n1 list line passed over: 1 name not found"),
            run.output);
  EXPECT_EQ(described("max/file/upload", "NEWUP.ZIP"),
            readBytes(tree.path("max/file/upload/descript.ion")));
  EXPECT_EQ(described("srv/games", "DOOM.ZIP"), readBytes(tree.path("srv/games/descript.ion")));
  EXPECT_FALSE(fileExists(tree.path("max/descript.ion")));
}

}  // namespace

namespace {

// FAREA.IDX is found beside FAREA.DAT in either case of its name; one that
// does not agree with the file is said with /v, and the records are found
// by the file itself.
TEST(FareaEndToEnd, IndexInEitherCaseAndOneThatDisagrees) {
  ScratchTree tree;
  std::string lines;
  std::vector<FareaArea> areas;
  for (const char* name : {"Uploads", "Sysop", "Last"}) {
    std::string folder = std::string("file/") + name;
    makeArea(tree, folder, folder + "/files.bbs", "NEWUP.ZIP");
    std::string directory = dosPathOf(tree.path(folder));
    areas.push_back({name, directory + "\\/", "", 0, name[0] == 'S' ? 2 : 0});
    lines += found(name, directory + "\\");
  }
  FareaFile file = fareaFile(areas);
  std::string areaFile = tree.write("max/FAREA.DAT", file.dat);
  tree.write("max/farea.idx", file.idx.substr(0, 24));
  const std::string index = areaFile.substr(0, areaFile.size() - 3) + "IDX";

  RunResult quiet = runProgram(tree.root(), {"/f" + areaFile});
  RunResult verbose = runProgram(tree.root(), {"/f" + areaFile, "/v"});

  EXPECT_EQ(0, quiet.status);
  EXPECT_EQ(overAreas(areaFile, lines + kFinding), quiet.output);
  EXPECT_EQ(0, verbose.status);
  EXPECT_EQ(0u, verbose.output.find(bannerText() +
                                    consoleText("\nSearching " + areaFile + " for file areas...\n" +
                                                index + " does not agree with " + areaFile +
                                                ": its records were found by the area file "
                                                "itself.\n" + lines)))
      << verbose.output;
  for (const char* name : {"Uploads", "Sysop", "Last"}) {
    std::string folder = std::string("file/") + name;
    EXPECT_EQ(described(folder, "NEWUP.ZIP"), readBytes(tree.path(folder + "/descript.ion")));
  }
}

}  // namespace
