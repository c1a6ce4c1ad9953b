// The tests' unpacker's reading of stored members (test_unpacker_archives.h),
// over the archives of archive_fixtures.py; the LHA ones also as Debian's
// lhasa reads them, so that they are archives as LHA made them.
#include "test_unpacker_archives.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#if !defined(_WIN32)
#include "command_output.h"
#endif

namespace {

const std::string kFixtures = BLURBIT_ARCHIVE_FIXTURES;

std::string fixture(const std::string& name) {
  std::string bytes;
  FILE* in = fopen((kFixtures + "/" + name).c_str(), "rb");
  if (!in)
    return bytes;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, in)) > 0)
    bytes.append(buffer, got);
  fclose(in);
  return bytes;
}

long readBytes(void* context, unsigned long offset, unsigned char* buffer, unsigned count) {
  const std::string& bytes = *static_cast<const std::string*>(context);
  if (offset > bytes.size())
    return -1;
  size_t n = bytes.size() - offset < count ? bytes.size() - offset : count;
  memcpy(buffer, bytes.data() + offset, n);
  return static_cast<long>(n);
}

// The bytes of the member that the unpacker finds, or "(none)".
std::string foundIn(const std::string& archive, const char* name, bool matchCase) {
  ArchiveFile file = {readBytes, const_cast<std::string*>(&archive)};
  StoredMember member;
  if (!findStoredMember(file, name, matchCase, &member))
    return "(none)";
  return archive.substr(member.offset, member.size);
}

TEST(TestUnpackerArchives, FindsTheStoredMemberAsSpeltOrRegardlessOfCase) {
  const std::string kRoot = "Stored at the root\r\n";
  struct Case {
    const char* archive;
    const char* name;
    bool matchCase;
    std::string found;
  } cases[] = {
      // The root's member, past one of that name in a folder.
      {"unpacker-level0.lzh", "FILE_ID.DIZ", true, kRoot},
      {"unpacker-level1.lzh", "FILE_ID.DIZ", true, kRoot},
      {"unpacker-level2.lzh", "FILE_ID.DIZ", true, kRoot},
      {"unpacker-stored.zip", "FILE_ID.DIZ", true, kRoot},
      {"unpacker-level1.lzh", "README.TXT", true, "read me\r\n"},
      // At level 0 the folder is part of the name; ZIP's folders too.
      {"unpacker-level0.lzh", "DOCS\\FILE_ID.DIZ", true, "in a folder\r\n"},
      {"unpacker-stored.zip", "DOCS/FILE_ID.DIZ", true, "in a folder\r\n"},
      // Linux and Windows match as spelt; MS-DOS regardless of case.
      {"unpacker-level2.lzh", "file_id.diz", true, "(none)"},
      {"unpacker-level2.lzh", "file_id.diz", false, kRoot},
      {"unpacker-stored.zip", "File_Id.Diz", false, kRoot},
      {"unpacker-stored.zip", "FILE_ID.DI", false, "(none)"},
      // Packed members are not read.
      {"unpacker-packed.lzh", "FILE_ID.DIZ", true, "(none)"},
      {"diz-root.zip", "FILE_ID.DIZ", true, "(none)"},
      {"diz-lh1.lzh", "FILE_ID.DIZ", true, "(none)"},
      // Nor is an archive that breaks off in its DIZ.
      {"cut-member.lzh", "FILE_ID.DIZ", true, "(none)"},
      {"cut-after-diz.zip", "FILE_ID.DIZ", true, "Root FILE_ID.DIZ\r\n"},
      {"plain.txt", "FILE_ID.DIZ", true, "(none)"},
      {"empty.bin", "FILE_ID.DIZ", true, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + " " + c.name);
    std::string archive = fixture(c.archive);
    ASSERT_FALSE(c.archive != std::string("empty.bin") && archive.empty()) << "no fixture";
    EXPECT_EQ(c.found, foundIn(archive, c.name, c.matchCase));
  }
}

// Every archive cut short, at each header level: the DIZ is found whole or
// not at all, and no cut sends the reading past the end.
TEST(TestUnpackerArchives, AnArchiveCutAnywhereGivesTheWholeMemberOrNone) {
  for (const char* name : {"unpacker-level0.lzh", "unpacker-level1.lzh", "unpacker-level2.lzh",
                           "unpacker-stored.zip"}) {
    SCOPED_TRACE(name);
    std::string whole = fixture(name);
    ASSERT_FALSE(whole.empty());
    std::string member = foundIn(whole, "FILE_ID.DIZ", true);
    for (size_t length = 0; length < whole.size(); ++length) {
      std::string found = foundIn(whole.substr(0, length), "FILE_ID.DIZ", true);
      if (found != "(none)") {
        EXPECT_EQ(member, found) << length;
      }
    }
  }
}

#if !defined(_WIN32)
// Debian's lhasa lists the LHA fixtures, checks their CRCs and prints the
// members that the tests' unpacker finds, with the same bytes.
TEST(TestUnpackerArchives, LhasaReadsTheLhaFixturesAlike) {
  if (system("command -v lhasa >/dev/null 2>&1") != 0) {
    if (getenv("CI") && std::string(getenv("CI")) == "true")
      FAIL() << "lhasa is missing (CI=true: tools/install-deps installs it)";
    GTEST_SKIP() << "lhasa is not installed (tools/packages.d/unpackers.txt)";
  }
  for (const char* name : {"unpacker-level0.lzh", "unpacker-level1.lzh", "unpacker-level2.lzh"}) {
    SCOPED_TRACE(name);
    std::string path = "'" + kFixtures + "/" + name + "'";
    std::string archive = fixture(name);
    EXPECT_EQ(0, system(("lhasa tq " + path + " >/dev/null 2>&1").c_str()));
    std::string listed = outputOf("lhasa l " + path);
    for (const char* member : {"readme.txt", "docs/file_id.diz", "file_id.diz"})
      EXPECT_NE(std::string::npos, listed.find(std::string(" ") + member + "\n")) << listed;
    // lhasa shows MS-DOS names in lower case, and matches them so.
    EXPECT_EQ(foundIn(archive, "FILE_ID.DIZ", true),
              outputOf("lhasa pq " + path + " file_id.diz"));
    EXPECT_EQ(foundIn(archive, "README.TXT", true), outputOf("lhasa pq " + path + " readme.txt"));
  }
  // The DIZ that archive_fixtures.py packs -lh1- or -lh5- unpacks whole,
  // its CRC right; the tests' unpacker, which reads stored members, finds
  // none.
  for (const char* name : {"unpacker-lh1-level0.lzh", "unpacker-lh1-level1.lzh",
                           "unpacker-lh1-level2.lzh", "unpacker-lh5-level1.lzh"}) {
    SCOPED_TRACE(name);
    std::string path = "'" + kFixtures + "/" + name + "'";
    EXPECT_EQ(0, system(("lhasa tq " + path + " >/dev/null 2>&1").c_str()));
    EXPECT_EQ(0u, outputOf("lhasa pq " + path + " file_id.diz").find("DOORWAY 2.1 - the door"));
    EXPECT_EQ("(none)", foundIn(fixture(name), "FILE_ID.DIZ", true));
  }
}
#endif

}  // namespace
