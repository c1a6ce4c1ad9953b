// The program run over the file areas of an AREA.DAT.
#include <gtest/gtest.h>
#include <strings.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "area_dat_writer.h"
#include "e2e_harness.h"

namespace {

const char kDone[] = "\n\nDone! Good luck, and win awards!\n";

std::string maximusData(const std::string& folder) {
  return realDataDirectory() + "/maximus/" + folder + "/";
}

std::string searching(const std::string& areaFile) {
  return "\nSearching " + areaFile + " for file areas...\n";
}

std::string found(const std::string& name, const std::string& directory) {
  std::string shown = name;
  if (shown.size() < 10)
    shown.resize(10, ' ');
  return "Found Area: " + shown + " Path: " + directory + "\n";
}

// True when `directory` holds `name` in any letter case: then a path that
// the test expects to be missing might be found.
bool holdsName(const std::string& directory, const std::string& name) {
  for (const std::string& entry : listDirectory(directory))
    if (strcasecmp(entry.c_str(), name.c_str()) == 0)
      return true;
  return false;
}

struct ControlArea {
  std::string name;
  std::string directory;  // as the area compiler stored it
  std::string list;
};

// The compiler stores "C:\FILES\UTIL\" as "//var/max//FILES/UTIL/": its
// working directory, a slash, and the path without its drive.
std::string compiledPath(const std::string& dosPath) {
  std::string path = "//var/max/";
  for (char c : dosPath.substr(2))
    path += c == '\\' ? '/' : c;
  return path;
}

// The file areas of a filearea.ctl, in order, with their paths as the
// compiler stores them.
std::vector<ControlArea> controlAreas(const std::string& path) {
  std::vector<ControlArea> areas;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string keyword, value;
    words >> keyword >> value;
    if (keyword == "FileArea")
      areas.push_back({value, "", ""});
    else if (keyword == "Download" && !areas.empty())
      areas.back().directory = compiledPath(value);
    else if (keyword == "FileList" && !areas.empty())
      areas.back().list = compiledPath(value);
  }
  return areas;
}

TEST(AreasEndToEnd, RealAreaFilesAreListedAndEachListLookedFor) {
  NEED_REAL_DATA(realDataDirectory() + "/maximus", "small/AREA.DAT", "small_fwdslash/AREA.DAT");
  if (holdsName("/var", "max") || holdsName("/", "max") || holdsName("/", "files") ||
      holdsName("/", "cdrom") || holdsName("/", "sysop") || holdsName("/", "files.bbs"))
    GTEST_SKIP() << "this machine has folders that the areas name";

  struct Case {
    std::string folder;
    std::string listing;
    std::string conversions;
  };
  const Case cases[] = {
      // A message area that shares a file area's name shares its record; a
      // message-only area ("General") has no download path and is passed
      // over; so is a file area without one, which was given "/".  None of
      // the directories is there: exit status 2.
      {"small",
       found("Uploads", "//var/max//MAX/FILE/UPLOAD/") +
           found("Games", "//var/max//FILES/GAMES/") +
           found("Multimedia", "//var/max//CDROM/MEDIA/") +
           "Found Area: ProgrammingTools Path: //var/max//FILES/PROG/\n" +
           found("Nodelist", "//var/max//MAX/FILE/NODELIST/") +
           found("Sysop", "//var/max//SYSOP/"),
       "\nCan't find or open //var/max//MAX/FILE/UPLOAD/FILES.BBS"
       "\nCan't find or open //var/max//MAX/LISTS/GAMES.BBS"
       "\nCan't find or open //var/max//CDROM/MEDIA/FILES.BBS"
       "\nCan't find or open //var/max//FILES/PROG/FILES.BBS"
       "\nCan't find or open //var/max//MAX/FILE/NODELIST/FILES.BBS"
       "\nCan't find or open //var/max//SYSOP/FILES.BBS"},
      {"small_fwdslash",
       found("Uploads", "/MAX/FILE/UPLOAD/") + found("Games", "/FILES/GAMES/") +
           found("Multimedia", "/CDROM/MEDIA/") +
           "Found Area: ProgrammingTools Path: /FILES/PROG/\n" +
           found("Nodelist", "/MAX/FILE/NODELIST/") + found("Sysop", "/SYSOP/"),
       "\nCan't find or open /MAX/FILE/UPLOAD/FILES.BBS"
       "\nCan't find or open /MAX/LISTS/GAMES.BBS"
       "\nCan't find or open /CDROM/MEDIA/FILES.BBS"
       "\nCan't find or open /FILES/PROG/FILES.BBS"
       "\nCan't find or open /MAX/FILE/NODELIST/FILES.BBS"
       "\nCan't find or open /SYSOP/FILES.BBS"},
  };
  ScratchTree tree;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    std::string areaFile = maximusData(c.folder) + "AREA.DAT";

    RunResult run = runProgram(tree.root(), {"/f" + areaFile});

    EXPECT_EQ(2, run.status);
    EXPECT_EQ(bannerText() + consoleText(searching(areaFile) + c.listing + c.conversions + kDone),
              run.output);
  }
  EXPECT_TRUE(listDirectory(tree.root()).empty());
}

// 300 file areas: the table takes the first 256, and says so.
TEST(AreasEndToEnd, LargeRealAreaFileStopsAt256Areas) {
  NEED_REAL_DATA(realDataDirectory() + "/maximus", "large/AREA.DAT", "large/filearea.ctl");
  if (holdsName("/var", "max"))
    GTEST_SKIP() << "this machine has the folder that the areas name";
  std::vector<ControlArea> areas = controlAreas(maximusData("large") + "filearea.ctl");
  ASSERT_EQ(300u, areas.size());
  std::string listing, conversions;
  for (size_t i = 0; i < 256; ++i) {
    listing += found(areas[i].name, areas[i].directory);
    conversions += "\nCan't find or open " +
                   (areas[i].list.empty() ? areas[i].directory + "FILES.BBS" : areas[i].list);
  }
  std::string areaFile = maximusData("large") + "AREA.DAT";
  ScratchTree tree;

  RunResult run = runProgram(tree.root(), {"-F" + areaFile});

  EXPECT_EQ(2, run.status);
  EXPECT_EQ(bannerText() +
                consoleText(searching(areaFile) + listing +
                     "More than 256 file areas: the rest of the area file was passed over.\n" +
                     conversions + kDone),
            run.output);
  EXPECT_NE(std::string::npos, run.output.find("Found Area: OS2Archive007 Path: "));
}

// What is no area file ends the search at once, with a line that says so,
// and so does one that can't be opened; both end with exit status 2.  An
// empty file holds no areas, and that is all.
TEST(AreasEndToEnd, WhatIsNoAreaFileGivesNoAreas) {
  ScratchTree tree;
  std::string folder = tree.makeDirectory("AREAS");
  tree.write("EMPTY.DAT", "");
  tree.write("SHORT.DAT", std::string("ADAT\x60", 5));
  tree.write("BAD.DAT", areaFile({{"Uploads", "C:\\UP\\", ""}}, 600));
  struct Case {
    std::string areaFile;
    std::string message;
    int status;
  };
  const Case cases[] = {
      {"/dev/zero", "/dev/zero is not a Maximus area file.\n", 2},
      {folder, folder + " is not a Maximus area file.\n", 2},
      {"SHORT.DAT", "SHORT.DAT is not a Maximus area file.\n", 2},
      {"bad.dat", "bad.dat is not a Maximus area file.\n", 2},
      {"EMPTY.DAT", "", 0},
      {"NOSUCH.DAT", "\nCan't find or open NOSUCH.DAT", 2},
      {"", "\nCan't find or open ", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.areaFile);
    RunResult run = runProgram(tree.root(), {"/f" + c.areaFile});
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ(bannerText() + consoleText(searching(c.areaFile) + c.message + kDone), run.output);
  }
}

const char kGamesList[] = "DOOM.ZIP    /t [41] Doom shareware\r\nQUAKE.ZIP   [17] Quake test\r\n";

// Three areas on two drives of a Wine-style drive table, one of them with
// its list kept in a folder of lists on the other drive.
void makeTwoDrives(ScratchTree& tree) {
  std::string cDrive = tree.makeDirectory("drive_c");
  std::string dDrive = tree.makeDirectory("drive_d");
  std::string devices = tree.makeDirectory("prefix/dosdevices");
  ASSERT_EQ(0, symlink(cDrive.c_str(), (devices + "/c:").c_str()));
  ASSERT_EQ(0, symlink(dDrive.c_str(), (devices + "/d:").c_str()));

  tree.write("drive_c/MAX/AREA.DAT",
             areaFile({{"Uploads", "C:\\MAX\\FILE\\UPLOAD\\", ""},
                       {"Messages", "", ""},
                       {"Games", "D:\\FILES\\GAMES\\", "C:\\MAX\\LISTS\\GAMES.BBS"},
                       {"Utilities", "d:\\files\\util\\", ""}}));
  tree.write("drive_c/MAX/FILE/UPLOAD/FILES.BBS",
             "NEWGAME.ZIP [00] Uploaded by a caller\r\nGONE.ZIP    Removed since\r\n");
  tree.write("drive_c/MAX/FILE/UPLOAD/NEWGAME.ZIP", "PK");
  tree.write("drive_c/MAX/LISTS/GAMES.BBS", kGamesList);
  // The sysop copied drive D in lower case.
  tree.write("drive_d/files/games/doom.zip", "PK");
  tree.write("drive_d/files/games/QUAKE.ZIP", "PK");
  tree.write("drive_d/files/util/files.bbs", "PKZ204G.EXE [99] PKZIP 2.04g\r\n");
  tree.write("drive_d/files/util/PKZ204G.EXE", "MZ");
}

TEST(AreasEndToEnd, AreasOnTwoDrivesAreConverted) {
  ScratchTree tree;
  makeTwoDrives(tree);
  const std::string gamesList = kGamesList;

  RunResult run = runProgram(tree.root(), {"/fC:\\MAX\\AREA.DAT"},
                             {"WINEPREFIX=" + tree.path("prefix")});

  EXPECT_EQ(0, run.status);
  EXPECT_EQ(bannerText() + consoleText(searching("C:\\MAX\\AREA.DAT") +
                                "Found Area: Uploads    Path: C:\\MAX\\FILE\\UPLOAD\\\n"
                                "Found Area: Games      Path: D:\\FILES\\GAMES\\\n"
                                "Found Area: Utilities  Path: d:\\files\\util\\\n"
                                "\nFinding/writing descriptions..." +
                                kDone),
            run.output);
  struct Written {
    std::string path;
    std::string bytes;
  };
  const Written written[] = {
      {"drive_c/MAX/FILE/UPLOAD/descript.ion", "NEWGAME.ZIP [00] Uploaded by a caller\r\n"},
      {"drive_d/files/games/descript.ion", "DOOM.ZIP [41] Doom shareware\r\nQUAKE.ZIP [17] Quake test\r\n"},
      {"drive_d/files/util/descript.ion", "PKZ204G.EXE [99] PKZIP 2.04g\r\n"},
  };
  for (const Written& w : written) {
    SCOPED_TRACE(w.path);
    EXPECT_EQ(w.bytes, readBytes(tree.path(w.path)));
    EXPECT_EQ(2, dosAttributeBits(tree.path(w.path)));
  }
  EXPECT_EQ(std::vector<std::string>({"GAMES.BBS"}), listDirectory(tree.path("drive_c/MAX/LISTS")));
  EXPECT_EQ(gamesList, readBytes(tree.path("drive_c/MAX/LISTS/GAMES.BBS")));
  EXPECT_EQ(std::vector<std::string>({"AREA.DAT", "FILE", "LISTS"}),
            listDirectory(tree.path("drive_c/MAX")));
}

// /x passes over the areas on drive D; nothing there is written.
TEST(AreasEndToEnd, ExcludedDriveIsLeftAlone) {
  ScratchTree tree;
  makeTwoDrives(tree);
  std::vector<std::string> gamesBefore = listDirectory(tree.path("drive_d/files/games"));
  std::vector<std::string> utilBefore = listDirectory(tree.path("drive_d/files/util"));

  RunResult run = runProgram(tree.root(), {"/xd", "-fc:\\max\\area.dat"},
                             {"WINEPREFIX=" + tree.path("prefix")});

  EXPECT_EQ(0, run.status);
  EXPECT_EQ(bannerText() + consoleText(searching("c:\\max\\area.dat") +
                                "Found Area: Uploads    Path: C:\\MAX\\FILE\\UPLOAD\\\n"
                                "\nFinding/writing descriptions..." +
                                kDone),
            run.output);
  EXPECT_EQ("NEWGAME.ZIP [00] Uploaded by a caller\r\n",
            readBytes(tree.path("drive_c/MAX/FILE/UPLOAD/descript.ion")));
  EXPECT_EQ(gamesBefore, listDirectory(tree.path("drive_d/files/games")));
  EXPECT_EQ(utilBefore, listDirectory(tree.path("drive_d/files/util")));
}

}  // namespace

namespace {

// Areas whose download paths name one directory: by the same text, by
// another case, and through a drive whose folder is a link to it.  They
// write one DESCRIPT.ION together, from their lists in the order of their
// records, each list once.
TEST(AreasEndToEnd, AreasOfOneDirectoryWriteOneDescriptIon) {
  ScratchTree tree;
  std::string cDrive = tree.makeDirectory("drive_c");
  std::string dDrive = tree.makeDirectory("drive_d");
  std::string devices = tree.makeDirectory("prefix/dosdevices");
  ASSERT_EQ(0, symlink(cDrive.c_str(), (devices + "/c:").c_str()));
  ASSERT_EQ(0, symlink(dDrive.c_str(), (devices + "/d:").c_str()));
  tree.makeDirectory("drive_c/MAX/FILE/UPLOAD");
  ASSERT_EQ(0, symlink(tree.path("drive_c/MAX/FILE/UPLOAD").c_str(),
                       tree.path("drive_d/UPLOAD").c_str()));

  tree.write("drive_c/MAX/AREA.DAT",
             areaFile({{"Uploads", "C:\\MAX\\FILE\\UPLOAD\\", ""},
                       {"Games", "C:\\MAX\\FILE\\UPLOAD\\", "C:\\MAX\\LISTS\\GAMES.BBS"},
                       {"Utilities", "C:\\MAX\\FILE\\UTIL\\", ""},
                       {"Again", "c:\\max\\file\\upload\\", ""},
                       {"Linked", "D:\\UPLOAD\\", ""}}));
  tree.write("drive_c/MAX/FILE/UPLOAD/FILES.BBS", "NEWGAME.ZIP Uploaded by a caller\r\n");
  tree.write("drive_c/MAX/LISTS/GAMES.BBS", "DOOM.ZIP Doom shareware\r\nGONE.ZIP Gone\r\n");
  tree.write("drive_c/MAX/FILE/UPLOAD/NEWGAME.ZIP", "PK");
  tree.write("drive_c/MAX/FILE/UPLOAD/DOOM.ZIP", "PK");
  tree.write("drive_c/MAX/FILE/UTIL/FILES.BBS", "PKZ204G.EXE PKZIP 2.04g\r\n");
  tree.write("drive_c/MAX/FILE/UTIL/PKZ204G.EXE", "MZ");
  // What an earlier run left, one area's list at a time.
  tree.write("drive_c/MAX/FILE/UPLOAD/descript.ion", "DOOM.ZIP Doom shareware\r\n");

  RunResult run = runProgram(tree.root(), {"/fC:\\MAX\\AREA.DAT", "/v"},
                             {"WINEPREFIX=" + tree.path("prefix")});

  EXPECT_EQ(0, run.status);
  EXPECT_EQ(bannerText() +
                consoleText(searching("C:\\MAX\\AREA.DAT") +
                            "Found Area: Uploads    Path: C:\\MAX\\FILE\\UPLOAD\\\n"
                            "Found Area: Games      Path: C:\\MAX\\FILE\\UPLOAD\\\n"
                            "Found Area: Utilities  Path: C:\\MAX\\FILE\\UTIL\\\n"
                            "Found Area: Again      Path: c:\\max\\file\\upload\\\n"
                            "Found Area: Linked     Path: D:\\UPLOAD\\\n"
                            "\nFinding/writing descriptions..."
                            "\n2 descriptions written to C:\\MAX\\FILE\\UPLOAD\\descript.ion "
                            "(areas 1, 2, 4 and 5 of those found share this directory)"
                            "\n1 list line passed over: 1 name not found"
                            "\n1 description written to C:\\MAX\\FILE\\UTIL\\descript.ion" +
                            kDone),
            run.output);
  EXPECT_EQ("NEWGAME.ZIP Uploaded by a caller\r\nDOOM.ZIP Doom shareware\r\n",
            readBytes(tree.path("drive_c/MAX/FILE/UPLOAD/descript.ion")));
  EXPECT_EQ(2, dosAttributeBits(tree.path("drive_c/MAX/FILE/UPLOAD/descript.ion")));
  EXPECT_EQ("PKZ204G.EXE PKZIP 2.04g\r\n",
            readBytes(tree.path("drive_c/MAX/FILE/UTIL/descript.ion")));
  EXPECT_EQ(std::vector<std::string>({"DOOM.ZIP", "FILES.BBS", "NEWGAME.ZIP", "descript.ion"}),
            listDirectory(tree.path("drive_c/MAX/FILE/UPLOAD")));
}

// One list that is there but can't be read keeps the directory's old
// DESCRIPT.ION, though the other area's list was read; an area with no list
// of its own yet adds nothing and takes nothing away.
TEST(AreasEndToEnd, SharedDirectoryKeepsItsFileWhenOneListFails) {
  ScratchTree tree;
  std::string area = tree.makeDirectory("AREA");
  tree.makeDirectory("LISTS/BAD.BBS");  // a directory in a list's place
  tree.write("AREA/FILES.BBS", "A.ZIP a\r\n");
  tree.write("AREA/A.ZIP", "");
  tree.write("AREA/B.ZIP", "");
  tree.write("AREA/descript.ion", "B.ZIP old\r\n");
  std::string dosArea = dosPathOf(area) + "\\";
  std::string dosLists = dosPathOf(tree.path("LISTS")) + "\\";
  tree.write("AREA.DAT", areaFile({{"One", dosArea, ""},
                                   {"Two", dosArea, dosLists + "BAD.BBS"},
                                   {"Three", dosArea, dosLists + "NEW.BBS"}}));
  RunResult run = runProgram(tree.root(), {"/fAREA.DAT"});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos,
            run.output.find(consoleText("\nFinding/writing descriptions...\nCan't find or open " +
                                        dosLists + "BAD.BBS\n\nDone!")));
  EXPECT_EQ("B.ZIP old\r\n", readBytes(tree.path("AREA/descript.ion")));

  // Without the bad list: the first list's entries, and nothing from the
  // area whose list is not there yet.
  tree.write("AREA.DAT", areaFile({{"One", dosArea, ""}, {"Three", dosArea, dosLists + "NEW.BBS"}}));
  run = runProgram(tree.root(), {"/fAREA.DAT"});
  EXPECT_EQ(0, run.status);
  EXPECT_NE(std::string::npos,
            run.output.find(consoleText("\nFinding/writing descriptions...\nCan't find or open " +
                                        dosLists + "NEW.BBS\n\nDone!")));
  EXPECT_EQ("A.ZIP a\r\n", readBytes(tree.path("AREA/descript.ion")));
}

// A download path that names a file or a device is a directory that does
// not exist: nothing is written there, and the run ends with status 2.
TEST(AreasEndToEnd, DownloadPathThatIsNoDirectory) {
  ScratchTree tree;
  tree.write("PLAIN", "not a directory");
  tree.write("LISTS/OWN.BBS", "A.ZIP a\r\n");
  std::string plain = dosPathOf(tree.path("PLAIN")) + "\\";
  std::string list = dosPathOf(tree.path("LISTS/OWN.BBS"));
  struct Case {
    std::string directory;
    std::string list;
    std::string message;
  };
  const Case cases[] = {
      {plain, "", "\nCan't find or open " + plain + "FILES.BBS"},
      {plain, list, "\nError opening " + plain + "descript.ion!"},
      {"Z:\\dev\\null\\", "", "\nCan't find or open Z:\\dev\\null\\FILES.BBS"},
      {"Z:\\dev\\null\\", list, "\nError opening Z:\\dev\\null\\descript.ion!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory + " " + c.list);
    tree.write("AREA.DAT", areaFile({{"Odd", c.directory, c.list}}));
    RunResult run = runProgram(tree.root(), {"/fAREA.DAT", "/v"});
    EXPECT_EQ(2, run.status);
    std::string missing = c.directory + " does not exist";
    EXPECT_EQ(bannerText() + consoleText(searching("AREA.DAT") + found("Odd", c.directory) +
                                         c.message + "\n" + missing + kDone),
              run.output);
    EXPECT_EQ("not a directory", readBytes(tree.path("PLAIN")));
    EXPECT_EQ(std::vector<std::string>({"OWN.BBS"}), listDirectory(tree.path("LISTS")));
  }
}

}  // namespace
