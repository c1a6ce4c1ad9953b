// The member rule's ranks, the formats named by their first bytes, and the
// reasons named from libarchive's errors.
#include "platform/archive_member.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace {

// Depth counts the folders above the member. A leading "./" or "/" adds nothing and both
// separators count, so "./A/B\file_id.diz" has A and B above it and gets 2.
TEST(ArchiveMemberTest, Ranks) {
  struct Case {
    const char* name;
    int kind;
    int depth;
  } cases[] = {
      {"FILE_ID.DIZ", kFileIdDiz, 0},
      {"file_id.diz", kFileIdDiz, 0},
      {"FiLE_iD.DiZ", kFileIdDiz, 0},
      {"./FILE_ID.DIZ", kFileIdDiz, 0},
      {"/FILE_ID.DIZ", kFileIdDiz, 0},
      {"DOCS/FILE_ID.DIZ", kFileIdDiz, 1},
      {"DOCS\\FILE_ID.DIZ", kFileIdDiz, 1},
      {"./A/B\\file_id.diz", kFileIdDiz, 2},
      {"DESC.SDI", kDescSdi, 0},
      {"x/desc.sdi", kDescSdi, 1},
      // Never another name, nor a folder of that name.
      {"VENDINFO.DIZ", kNoDescription, 0},
      {"WALL.DIZ", kNoDescription, 0},
      {"FILE_ID.DIZX", kNoDescription, 0},
      {"FILE_ID.DI", kNoDescription, 0},
      {"XFILE_ID.DIZ", kNoDescription, 0},
      {"FILE_ID.DIZ/", kNoDescription, 0},
      {"FILE_ID.DIZ/README", kNoDescription, 0},
      {"", kNoDescription, 0},
  };
  for (const Case& c : cases) {
    MemberRank rank = rankMember(c.name);
    EXPECT_EQ(c.kind, rank.kind) << c.name;
    // For a name that is no description just the kind is settled, so its depth is not compared.
    if (c.kind != kNoDescription) {
      EXPECT_EQ(c.depth, rank.depth) << c.name;
    }
  }
  EXPECT_EQ(kNoDescription, rankMember(nullptr).kind);
}

TEST(ArchiveMemberTest, WhichOutranks) {
  // Kind is weighed before depth: a FILE_ID.DIZ one folder down beats a DESC.SDI at the root.
  // Depth decides between two of the same kind, where the smaller wins.
  const MemberRank none = {kNoDescription, 0}, rootDiz = {kFileIdDiz, 0},
                   folderDiz = {kFileIdDiz, 1}, deepDiz = {kFileIdDiz, 3},
                   rootSdi = {kDescSdi, 0}, folderSdi = {kDescSdi, 2};
  struct Case {
    MemberRank a, b;
    bool outranks;
  } cases[] = {
      {rootDiz, none, true},      {none, rootDiz, false},     {none, none, false},
      {folderDiz, rootSdi, true}, {rootSdi, deepDiz, false},  {folderDiz, deepDiz, true},
      {deepDiz, folderDiz, false}, {rootSdi, folderSdi, true}, {folderSdi, none, true},
      // Of equals the first stays.
      {folderDiz, folderDiz, false}, {rootSdi, rootSdi, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.outranks, outranks(c.a, c.b))
        << c.a.kind << "/" << c.a.depth << " over " << c.b.kind << "/" << c.b.depth;
  // A FILE_ID.DIZ at the root can't be outranked, so the search may stop there. After one in a
  // folder a nearer one may follow, and after a root DESC.SDI a FILE_ID.DIZ anywhere still wins.
  EXPECT_TRUE(endsWalk(rootDiz));
  EXPECT_FALSE(endsWalk(folderDiz));
  EXPECT_FALSE(endsWalk(rootSdi));
}

TEST(ArchiveMemberTest, FormatsWithoutReader) {
  // The heads are built with explicit lengths because they hold NUL bytes, at which a plain
  // literal would be cut. After the first two bytes of ARC and PAK a name must end in time: the 12
  // characters of TESTDAT1.TXT pass, the 13 of THIRTEENCHARS don't, nor does an empty name. For
  // ZOO the text alone is not enough either.
  struct Case {
    std::string head;
    const char* format;
  } cases[] = {
      {std::string("\x60\xea\x2b\x00\x1e\x02", 6), "ARJ"},
      {std::string("\x60\xea\xff\xff", 4), nullptr},  // a basic header too long for ARJ
      {std::string("\x1a\x08TESTDAT1.TXT\0\xc4\x04", 17), "ARC"},
      {std::string("\x1a\x02X\0", 4), "ARC"},
      {std::string("\x1a\x0aTESTDAT1.TXT\0\x9d\x04", 17), "PAK"},
      {std::string("\x1a\x0b" "A.B\0", 6), "PAK"},
      {std::string("\x1a\x00TESTDAT1.TXT\0", 15), nullptr},  // the end mark alone
      {std::string("\x1a\x0cTESTDAT1.TXT\0", 15), nullptr},  // no such method
      {std::string("\x1a\x08THIRTEENCHARS\0", 16), nullptr},
      {std::string("\x1a\x08\0", 3), nullptr},
      {std::string("ZOO 2.10 Archive.\x1a\0\0\xdc\xa7\xc4\xfd", 24), "ZOO"},
      {std::string("ZOO 2.10 Archive.\x1a\0\0\0\0\0\0", 24), nullptr},
      {std::string("LZX\0", 4), "LZX"},
      {std::string("PK\x03\x04", 4), nullptr},
      {std::string("-lh5-", 5), nullptr},
      {std::string(""), nullptr},
  };
  for (const Case& c : cases) {
    const char* got = formatWithoutReader(reinterpret_cast<const unsigned char*>(c.head.data()),
                                          static_cast<int>(c.head.size()));
    // EXPECT_STREQ takes two null pointers as equal and a null as different from any string, so
    // nullptr can stand for "no such format" in the table.
    EXPECT_STREQ(c.format, got) << c.head;
  }
}

// The first file header's unpack version: 2.9 and later have a reader.
TEST(ArchiveMemberTest, OldRar) {
  // Builds 7 bytes of signature, 13 of main header and 32 of file header. The file header
  // therefore starts at 20, and its byte 24, the version, lies at 44 of the 52.
  auto rar = [](unsigned char version) {
    std::string head("Rar!\x1a\x07\x00", 7);
    head += std::string("\x3b\xd0\x73\x08\x00\x0d\x00\0\0\0\0\0\0", 13);  // main header
    std::string file(32, '\0');
    file[2] = 0x74;
    file[24] = static_cast<char>(version);
    return head + file;
  };
  // The versions are ten times the release, so 26 and 29 stand on either side of the 2.9 at which
  // a reader exists.
  for (auto c : {std::make_pair(20, true), std::make_pair(26, true), std::make_pair(29, false),
                 std::make_pair(36, false)}) {
    std::string head = rar(static_cast<unsigned char>(c.first));
    EXPECT_EQ(c.second, packedByOldRar(reinterpret_cast<const unsigned char*>(head.data()),
                                       static_cast<int>(head.size())))
        << "version " << c.first;
  }
  // Cut at 40, the head ends inside the file header, before the version at 44. With no version to
  // read, the answer must be false.
  std::string cut = rar(20).substr(0, 40);
  EXPECT_FALSE(packedByOldRar(reinterpret_cast<const unsigned char*>(cut.data()),
                              static_cast<int>(cut.size())));
}

TEST(ArchiveMemberTest, UnpackableMethods) {
  const MemberRank diz = {kFileIdDiz, 0}, sdi = {kDescSdi, 1};
  // The rank's kind picks the member named in the reason; its depth plays no part. The levels of
  // "reduced" are dropped, so reduced-1 and reduced-4 read the same, and a method without words of
  // its own gets the general reason. "-lz" lacks its closing dash and names nothing.
  struct Case {
    const char* error;
    MemberRank rank;
    const char* why;  // nullptr: no method named
  } cases[] = {
      {"Unsupported ZIP compression method (1: shrinking)", diz, "its FILE_ID.DIZ is shrunk"},
      {"Unsupported ZIP compression method (2: reduced-1)", diz, "its FILE_ID.DIZ is reduced"},
      {"Unsupported ZIP compression method (5: reduced-4)", sdi, "its DESC.SDI is reduced"},
      {"Unsupported ZIP compression method (6: imploded)", diz, "its FILE_ID.DIZ is imploded"},
      {"Unsupported ZIP compression method (97: wavpack)", diz,
       "its FILE_ID.DIZ is packed with a method without reader"},
      {"Unsupported lzh compression method -lh1-", diz, "its FILE_ID.DIZ is packed -lh1-"},
      {"Unsupported lzh compression method -lz", diz, nullptr},
      {"Truncated ZIP file data", diz, nullptr},
      {nullptr, diz, nullptr},
  };
  for (const Case& c : cases) {
    // The marker shows that a false answer leaves the buffer as it was, so a caller can keep a
    // reason it has put there before.
    char why[64] = "untouched";
    bool named = nameUnpackableMethod(c.error, c.rank, why, sizeof why);
    EXPECT_EQ(c.why != nullptr, named) << (c.error ? c.error : "(none)");
    EXPECT_STREQ(c.why ? c.why : "untouched", why) << (c.error ? c.error : "(none)");
  }
}

TEST(ArchiveMemberTest, WhyIsCutToItsRoom) {
  // Room for seven characters and the NUL, so "too large to search" is cut to "too lar" and still
  // ends properly.
  char why[8];
  setWhy(why, sizeof why, "too large to search");
  EXPECT_STREQ("too lar", why);
  // An empty reason must clear the buffer, not leave the earlier text in it.
  setWhy(why, sizeof why, "");
  EXPECT_STREQ("", why);
}

}  // namespace
