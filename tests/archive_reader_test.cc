// The machine's own host reading the description member of archives: the
// member rule, the archives that can't be read and why, and the bounds, over
// the small archives that archive_fixtures.py writes at build time and over
// the real ones in ../shared/realdata/diz.  The same tests run in the
// Windows build under Wine, through the same fixtures.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_view-posix.h"
#include "temp_directory.h"
#endif

namespace {

#if defined(_WIN32)
const char kSeparator[] = "\\";
#else
const char kSeparator[] = "/";
#endif

std::string fixture(const std::string& name) {
  return std::string(BLURBIT_ARCHIVE_FIXTURES) + kSeparator + name;
}

struct Reading {
  int answer;
  std::string text;  // for kArchiveDescribed
  std::string why;   // for kArchiveUnreadable and kArchiveNoReader
};

const char* answerName(int answer) {
  switch (answer) {
    case kArchiveDescribed:
      return "described";
    case kArchiveNoMember:
      return "no member";
    case kArchiveNotArchive:
      return "not an archive";
    case kArchiveUnreadable:
      return "unreadable";
    case kArchiveNoReader:
      return "no reader";
  }
  return "?";
}

// With BLURBIT_ARCHIVE_READINGS set, each reading is also written to that
// file, one line each: the name, the answer, the reason and the text in
// hex.  The Windows differential (tools/check.d/21-windows-differential.sh)
// compares the Linux build's lines with blurbit.exe's.
void noteReading(const std::string& name, const Reading& got) {
  const char* to = getenv("BLURBIT_ARCHIVE_READINGS");
  if (!to || !*to)
    return;
  FILE* out = fopen(to, "ab");
  if (!out)
    return;
  fprintf(out, "%s\t%s\t%s\t", name.c_str(), answerName(got.answer), got.why.c_str());
  for (unsigned char c : got.text)
    fprintf(out, "%02x", c);
  fprintf(out, "\n");
  fclose(out);
}

Reading readArchive(const std::string& path) {
  TextSpan text = {nullptr, -1};
  char why[kArchiveWhySize];
  memset(why, '#', sizeof why);
  int answer = systemHost()->readArchiveDescription(path.c_str(), &text, why);
  Reading got = {answer, "", ""};
  if (answer == kArchiveDescribed && text.data && text.length >= 0)
    got.text.assign(text.data, static_cast<size_t>(text.length));
  if (answer == kArchiveUnreadable || answer == kArchiveNoReader)
    got.why.assign(why, strnlen(why, sizeof why));
  size_t last = path.find_last_of("/\\");
  noteReading(last == std::string::npos ? path : path.substr(last + 1), got);
  return got;
}

void expectReading(const std::string& what, const Reading& got, int answer,
                   const std::string& textOrWhy) {
  EXPECT_STREQ(answerName(answer), answerName(got.answer)) << what;
  if (answer == kArchiveDescribed) {
    EXPECT_EQ(textOrWhy, got.text) << what;
  }
  if (answer == kArchiveUnreadable || answer == kArchiveNoReader) {
    EXPECT_EQ(textOrWhy, got.why) << what;
  }
}

struct Case {
  const char* name;
  int answer;
  const char* textOrWhy;  // the text read, or why it could not be
};

// Which member describes the archive.
TEST(ArchiveReaderTest, MemberRule) {
  const Case cases[] = {
      {"diz-root.zip", kArchiveDescribed, "Root FILE_ID.DIZ\r\n"},
      {"diz-case.zip", kArchiveDescribed, "any case\n"},
      {"sdi-alone.zip", kArchiveDescribed, "DESC.SDI alone\r\n"},
      {"sdi-and-diz.zip", kArchiveDescribed, "Root FILE_ID.DIZ\r\n"},
      {"sdi-folder-and-root.zip", kArchiveDescribed, "SDI at the root\r\n"},
      // A DIZ in a folder beats a DESC.SDI at the root; the nearest and
      // first of them is taken.
      {"diz-folders.zip", kArchiveDescribed, "one folder down, first\r\n"},
      {"diz-folder-then-root.zip", kArchiveDescribed, "at the root, later\r\n"},
      // Other *.DIZ, a folder of that name, a nameless member, the comment.
      {"decoys.zip", kArchiveNoMember, ""},
      // A symbolic and a hard link named FILE_ID.DIZ are passed over.
      {"links.tar", kArchiveDescribed, "the only regular description\r\n"},
      {"empty-diz.zip", kArchiveDescribed, ""},
      {"stored.lzh", kArchiveDescribed, "LHA stored\r\n"},
      // Names in CP437 and ISO-8859-1 before the DIZ don't stop the walk.
      {"high-names.lzh", kArchiveDescribed, "past the high names\n"},
      // The bytes decide, never the name.
      {"really-lha.zip", kArchiveDescribed, "an LHA named .ZIP\r\n"},
      {"self-extracting.exe", kArchiveDescribed, "self-extracting\r\n"},
      {"diz.tar.gz", kArchiveDescribed, "from tar.gz\n"},
      {"diz.tar.bz2", kArchiveDescribed, "from tar.bz2\n"},
      {"diz.tar.xz", kArchiveDescribed, "from tar.xz\n"},
      {"diz.tar.Z", kArchiveDescribed, "from tar.Z\n"},
      {"diz.7z", kArchiveDescribed, "from 7z\r\n"},
      // A method without reader on another member is no matter.
      {"shrunk-decoy.zip", kArchiveDescribed, "Root FILE_ID.DIZ\r\n"},
  };
  for (const Case& c : cases)
    expectReading(c.name, readArchive(fixture(c.name)), c.answer, c.textOrWhy);
}

// Archives that can't be read say why; what is no archive says nothing.
TEST(ArchiveReaderTest, UnreadableAndNotArchives) {
  const Case cases[] = {
      {"sig.arj", kArchiveNoReader, "no reader for ARJ"},
      {"sig.arc", kArchiveNoReader, "no reader for ARC"},
      {"sig.pak", kArchiveNoReader, "no reader for PAK"},
      {"sig.zoo", kArchiveNoReader, "no reader for ZOO"},
      {"sig.lzx", kArchiveNoReader, "no reader for LZX"},
      {"diz-shrunk.zip", kArchiveNoReader, "its FILE_ID.DIZ is shrunk"},
      {"diz-reduced.zip", kArchiveNoReader, "its FILE_ID.DIZ is reduced"},
      {"diz-imploded.zip", kArchiveNoReader, "its FILE_ID.DIZ is imploded"},
      {"sdi-shrunk.zip", kArchiveNoReader, "its DESC.SDI is shrunk"},
      {"diz-lh1.lzh", kArchiveNoReader, "its FILE_ID.DIZ is packed -lh1-"},
      {"password.zip", kArchiveUnreadable, "password-protected"},
      {"cut-before-diz.zip", kArchiveUnreadable, "damaged"},
      {"cut.tar.gz", kArchiveUnreadable, "damaged"},
      {"bad-zip.zip", kArchiveUnreadable, "damaged"},
      {"cut-member.lzh", kArchiveUnreadable, "damaged"},
      // The DIZ came before the damage: it counts.
      {"cut-after-diz.zip", kArchiveDescribed, "Root FILE_ID.DIZ\r\n"},
      // Formats that hold no description's archive, raw compressed text,
      // and no archive at all.
      {"members.a", kArchiveNotArchive, ""},
      {"members.cpio", kArchiveNotArchive, ""},
      {"text.gz", kArchiveNotArchive, ""},
      {"text.bz2", kArchiveNotArchive, ""},
      {"text.xz", kArchiveNotArchive, ""},
      {"plain.txt", kArchiveNotArchive, ""},
      {"empty.bin", kArchiveNotArchive, ""},
      {"no-such-file.zip", kArchiveNotArchive, ""},
  };
  for (const Case& c : cases)
    expectReading(c.name, readArchive(fixture(c.name)), c.answer, c.textOrWhy);
}

// An upload built to make the search endless is left: more than 65,536
// members, or more than 64 MiB unpacked only to be passed over.  A DIZ of
// 1 GiB gives its first 8 KiB, and nothing more is unpacked.
TEST(ArchiveReaderTest, Bounds) {
  const Case cases[] = {
      {"many-60000.zip", kArchiveDescribed, "The last of 60000 members\r\n"},
      {"many-65536.zip", kArchiveDescribed, "The last of 65536 members\r\n"},
      {"many-65537.zip", kArchiveUnreadable, "too large to search"},
      {"many-70000.zip", kArchiveUnreadable, "too large to search"},
      {"small-before-diz.tar.gz", kArchiveDescribed, "After the big member\r\n"},
      {"big-before-diz.tar.gz", kArchiveUnreadable, "too large to search"},
  };
  for (const Case& c : cases)
    expectReading(c.name, readArchive(fixture(c.name)), c.answer, c.textOrWhy);
  expectReading("bomb.zip", readArchive(fixture("bomb.zip")), kArchiveDescribed,
                std::string(kArchiveTextMost, ' '));
}

// The text lies in the host's buffer until the next call, whatever the
// next archive is; a reading of the same archive gives the same bytes.
TEST(ArchiveReaderTest, TextLastsUntilTheNextCall) {
  TextSpan first, second;
  char why[kArchiveWhySize];
  ASSERT_EQ(kArchiveDescribed,
            systemHost()->readArchiveDescription(fixture("diz-folders.zip").c_str(), &first, why));
  std::string kept(first.data, static_cast<size_t>(first.length));
  EXPECT_EQ(kArchiveUnreadable,
            systemHost()->readArchiveDescription(fixture("password.zip").c_str(), &second, why));
  ASSERT_EQ(kArchiveDescribed,
            systemHost()->readArchiveDescription(fixture("diz-folders.zip").c_str(), &second, why));
  EXPECT_EQ(kept, std::string(second.data, static_cast<size_t>(second.length)));
}

// ---- The real archives ------------------------------------------------------

std::string realArchives() {
  const char* set = getenv("BLURBIT_REALDATA_DIR");
  return std::string(set && *set ? set : BLURBIT_REALDATA_DIR) + kSeparator + "diz";
}

bool underCi() {
  const char* ci = getenv("CI");
  return ci && strcmp(ci, "true") == 0;
}

std::vector<std::vector<std::string>> manifestRows(const std::string& folder) {
  std::ifstream in(folder + kSeparator + "MANIFEST.tsv", std::ios::binary);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t'))
      fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

std::string nativePath(std::string path) {
  for (char& c : path)
    if (c == '/')
      c = kSeparator[0];
  return path;
}

// Every real archive the manifest says holds a FILE_ID.DIZ gives it whole
// (its size as the manifest gives it); those without give none, and the
// old archivers' samples say why they can't be read.
TEST(ArchiveReaderTest, RealArchives) {
  std::string folder = realArchives();
  auto rows = manifestRows(folder);
  if (rows.size() < 2) {
    if (underCi())
      FAIL() << "no " << folder << kSeparator << "MANIFEST.tsv (CI=true: the real data must be there)";
    GTEST_SKIP() << "no " << folder << kSeparator << "MANIFEST.tsv (this test runs only with the real data)";
  }
  const std::vector<std::string>& header = rows[0];
  auto column = [&](const char* name) {
    for (size_t i = 0; i < header.size(); ++i)
      if (header[i] == name)
        return i;
    ADD_FAILURE() << "no column " << name;
    return static_cast<size_t>(0);
  };
  size_t file = column("file"), hasDiz = column("has_diz"), bytes = column("diz_bytes");
  // What the samples of old archivers give: those with no reader, and those
  // whose members (none of them a DIZ) libarchive walks.
  const Case samples[] = {
      {"method-samples/arj/ARJ020B.ARJ", kArchiveNoReader, "no reader for ARJ"},
      {"method-samples/arc/ARC601.ARC", kArchiveNoReader, "no reader for ARC"},
      {"method-samples/arc/PAK100.PAK", kArchiveNoReader, "no reader for PAK"},
      {"method-samples/rar/RAR250.RAR", kArchiveNoReader, "packed by RAR 2.x"},
  };
  int checked = 0;
  for (size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    if (row.size() <= bytes)
      continue;
    std::string path = folder + kSeparator + nativePath(row[file]);
    Reading got = readArchive(path);
    const Case* sample = nullptr;
    for (const Case& c : samples)
      if (row[file] == c.name)
        sample = &c;
    if (sample) {
      expectReading(row[file], got, sample->answer, sample->textOrWhy);
    } else if (row[hasDiz] == "yes") {
      EXPECT_STREQ("described", answerName(got.answer)) << row[file] << ": " << got.why;
      size_t size = static_cast<size_t>(atoi(row[bytes].c_str()));
      EXPECT_EQ(size < kArchiveTextMost ? size : kArchiveTextMost, got.text.size()) << row[file];
    } else {
      EXPECT_STREQ("no member", answerName(got.answer)) << row[file] << ": " << got.why;
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

#if !defined(_WIN32)

// ---- What only the Linux host shows -----------------------------------------

class PosixArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { forgetDosView(); }
  void TearDown() override {
    systemHost()->areaFinished();
    forgetDosView();
  }
  TempDirectory dir;

  std::string copyFixture(const std::string& name, const std::string& as) {
    std::ifstream in(fixture(name), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return dir.put(as, all.str());
  }
};

// Found as a DOS path is: regardless of case, through "\" separators.
TEST_F(PosixArchiveTest, PathsAreDosPaths) {
  copyFixture("diz-root.zip", "Upload.Zip");
  expectReading("another case", readArchive(dir.dos() + "UPLOAD.ZIP"), kArchiveDescribed,
                "Root FILE_ID.DIZ\r\n");
}

// Only a regular file is opened: a FIFO put in an archive's place never
// blocks the run, and a folder or a device is no archive.
TEST_F(PosixArchiveTest, OnlyRegularFiles) {
  ASSERT_EQ(0, mkfifo(dir.host("PIPE.ZIP").c_str(), 0644));
  ASSERT_EQ(0, mkdir(dir.host("FOLDER.ZIP").c_str(), 0755));
  ASSERT_EQ(0, symlink("/dev/zero", dir.host("ZERO.ZIP").c_str()));
  for (const char* name : {"PIPE.ZIP", "FOLDER.ZIP", "ZERO.ZIP"})
    expectReading(name, readArchive(dir.dos() + name), kArchiveNotArchive, "");
}

// An archive reached through a symbolic link is read, and the DESCRIPT.ION
// written from it is no more readable than the link's target, as for a
// list read through one.
TEST_F(PosixArchiveTest, ThroughALinkAsAListIs) {
  TempDirectory elsewhere;
  std::string target = elsewhere.put("PRIVATE.ZIP", "");
  {
    std::ifstream in(fixture("diz-root.zip"), std::ios::binary);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
  }
  ASSERT_EQ(0, chmod(target.c_str(), 0600));
  ASSERT_EQ(0, symlink(target.c_str(), dir.host("LINKED.ZIP").c_str()));
  expectReading("through a link", readArchive(dir.dos() + "LINKED.ZIP"), kArchiveDescribed,
                "Root FILE_ID.DIZ\r\n");
  Host* host = systemHost();
  int handle = host->openReplacement((dir.dos() + "DESCRIPT.ION").c_str());
  ASSERT_GE(handle, 0);
  ASSERT_EQ(4, host->writeHandle(handle, "x\r\n\x1a", 4));
  ASSERT_EQ(kReplaceDone, host->finishReplacement(handle, true));
  struct stat st;
  ASSERT_EQ(0, stat(dir.host("DESCRIPT.ION").c_str(), &st));
  EXPECT_EQ(0, static_cast<int>(st.st_mode & 077)) << "readable by others than the target is";
}

#endif

}  // namespace
