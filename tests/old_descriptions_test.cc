// Reading an area's old DESCRIPT.ION for /k: its entries, their names as
// the list would name them, and the data after a Ctrl-D.
#include "convert/old_descriptions.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "memory_host.h"

namespace {

std::string text(TextSpan span) {
  return std::string(span.data, span.length);
}

struct OldFile {
  std::unique_ptr<OldDescriptions> old{new OldDescriptions};
  MemoryHost host;
  HostInUse use{&host};

  OldLoad load(const std::string& bytes) {
    host.addFile("C:\\AREA\\descript.ion", bytes);
    return loadOldDescriptions("C:\\AREA\\descript.ion", old.get());
  }
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (int i = 0; i < old->count; ++i)
      all.push_back(text(oldName(*old, old->entries[i])));
    return all;
  }
};

TEST(OldDescriptions, EntriesNamesAndCtrlDData) {
  OldFile file;
  ASSERT_EQ(OldLoad::kLoaded,
            file.load("EDITOR.ZIP Small editor\r\n"
                      "\r\n"
                      "\"long name.txt\" A long name\n"
                      "typed.txt By hand\x04\x01\x02 data\r\n"
                      "\"open quote.txt\n"
                      "ALONE.ZIP\r\n"
                      " no name\r\n"
                      "LAST.ZIP no line end\x1a\r\n\x1a"));
  EXPECT_FALSE(file.old->utf8);
  EXPECT_EQ((std::vector<std::string>{"EDITOR.ZIP", "long name.txt", "typed.txt",
                                      "\"open", "ALONE.ZIP", "LAST.ZIP"}),
            file.names());
  const OldEntry* entries = file.old->entries;
  EXPECT_EQ("\"long name.txt\" A long name", text(oldLine(*file.old, entries[1])));
  EXPECT_EQ("", text(oldExtra(*file.old, entries[0])));
  EXPECT_EQ("\x04\x01\x02 data", text(oldExtra(*file.old, entries[2])));
  EXPECT_EQ("LAST.ZIP no line end", text(oldLine(*file.old, entries[5])));
}

// A Ctrl-Z ends the data only where nothing but line ends follow it; one
// inside another program's data after a Ctrl-D is a byte of that data.
TEST(OldDescriptions, CtrlZEndsTheDataOnlyAtTheEnd) {
  struct Case {
    const char* bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"A.ZIP one\r\n\x1a", {"A.ZIP one"}},
      {"A.ZIP one\x1a", {"A.ZIP one"}},
      {"A.ZIP one\r\n\x1a\r\n", {"A.ZIP one"}},
      {"A.ZIP one\x1a\x1a\n\x1a", {"A.ZIP one"}},
      {"A.ZIP one\x04\x1a\x02\r\nB.ZIP two\r\n", {"A.ZIP one\x04\x1a\x02", "B.ZIP two"}},
      {"A.ZIP one\x1a\r\nB.ZIP two\r\n", {"A.ZIP one\x1a", "B.ZIP two"}},
      {"A.ZIP one\r\n\x1a" "B.ZIP two\x1a", {"A.ZIP one", "\x1a" "B.ZIP two"}},
      {"\x1a", {}},
  };
  for (const Case& c : cases) {
    OldFile file;
    ASSERT_EQ(OldLoad::kLoaded, file.load(c.bytes)) << c.bytes;
    std::vector<std::string> lines;
    for (int i = 0; i < file.old->count; ++i)
      lines.push_back(text(oldLine(*file.old, file.old->entries[i])));
    EXPECT_EQ(c.lines, lines) << c.bytes;
  }
}

// Many entries of one name: the first is the one taken, every one of them
// is described, and names beside them are found as before.
TEST(OldDescriptions, ManyEntriesOfOneName) {
  OldFile file;
  std::string bytes;
  for (int i = 0; i < 1000; ++i)
    bytes += (i % 2 ? "a.zip " : "A.ZIP ") + std::to_string(i) + "\r\n";
  bytes += "B.ZIP other\r\n";
  if (kOldEntries < 1001 || static_cast<long>(bytes.size()) > kOldTextSize)
    GTEST_SKIP() << "more entries than the room of the MS-DOS build's sizes";
  ASSERT_EQ(OldLoad::kLoaded, file.load(bytes));
  for (int round = 0; round < 3; ++round) {
    const OldEntry* first = describeOld(file.old.get(), {"a.ZIP", 5});
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("A.ZIP 0", text(oldLine(*file.old, *first)));
  }
  for (int i = 0; i < 1000; ++i)
    EXPECT_TRUE(file.old->entries[i].described) << i;
  EXPECT_FALSE(file.old->entries[1000].described);
  const OldEntry* other = describeOld(file.old.get(), {"B.ZIP", 5});
  ASSERT_NE(nullptr, other);
  EXPECT_EQ("B.ZIP other", text(oldLine(*file.old, *other)));
  EXPECT_EQ(nullptr, describeOld(file.old.get(), {"C.ZIP", 5}));
}

TEST(OldDescriptions, NamesMatchRegardlessOfCase) {
  OldFile file;
  ASSERT_EQ(OldLoad::kLoaded, file.load("a.zip one\r\nB.ZIP two\r\nA.ZIP three\x04x\r\n"));
  const OldEntry* first = describeOld(file.old.get(), {"A.Zip", 5});
  ASSERT_NE(nullptr, first);
  EXPECT_EQ("a.zip one", text(oldLine(*file.old, *first)));
  // Every entry of that name is described; the others are not.
  EXPECT_TRUE(file.old->entries[0].described);
  EXPECT_FALSE(file.old->entries[1].described);
  EXPECT_TRUE(file.old->entries[2].described);
  EXPECT_EQ(nullptr, describeOld(file.old.get(), {"A.ZI", 4}));
  EXPECT_EQ(nullptr, describeOld(file.old.get(), {"C.ZIP", 5}));
}

TEST(OldDescriptions, ByteOrderMarkIsNoPartOfTheFirstName) {
  OldFile file;
  ASSERT_EQ(OldLoad::kLoaded, file.load("\xEF\xBB\xBFONE.ZIP \xD0\x9F\r\n"));
  EXPECT_TRUE(file.old->utf8);
  EXPECT_EQ(std::vector<std::string>{"ONE.ZIP"}, file.names());
}

TEST(OldDescriptions, NoneUnreadableAndTooLarge) {
  {
    OldFile file;
    EXPECT_EQ(OldLoad::kNone, loadOldDescriptions("C:\\AREA\\descript.ion", file.old.get()));
    EXPECT_EQ(0, file.old->count);
  }
  {
    OldFile file;
    file.host.addDirectory("C:\\AREA\\descript.ion");
    EXPECT_EQ(OldLoad::kUnreadable,
              loadOldDescriptions("C:\\AREA\\descript.ion", file.old.get()));
  }
  {
    OldFile file;
    EXPECT_EQ(OldLoad::kTooLarge, file.load(std::string(kOldTextSize + 1, 'x')));
    EXPECT_EQ(OldLoad::kLoaded, file.load(std::string(kOldTextSize, 'x')));
  }
  {
    OldFile file;
    std::string many;
    for (int i = 0; i <= kOldEntries; ++i)
      many += "A\n";
    EXPECT_EQ(OldLoad::kTooLarge, file.load(many));
    many.erase(0, 2);
    EXPECT_EQ(OldLoad::kLoaded, file.load(many));
    EXPECT_EQ(kOldEntries, file.old->count);
  }
}

// The name table doubles as entries come, up to the room for the most
// entries there can be: at every size each entry is found by its name, and
// the table is never larger than its room.  The counts cross the table's
// sizes (32 entries fill 64 slots half, 33 need 128) and end at the limit.
TEST(OldDescriptions, NameTableAtEverySize) {
  for (int count : {1, 8, 9, 32, 33, 40, 41, 64, 65, kOldEntries - 1, kOldEntries}) {
    if (count > kOldEntries)
      continue;
    SCOPED_TRACE(count);
    OldFile file;
    std::string lines;
    for (int i = 0; i < count; ++i)
      lines += "F" + std::to_string(i) + ".ZIP typed " + std::to_string(i) + "\r\n";
    if (static_cast<long>(lines.size()) > kOldTextSize)
      continue;  // more entries than the text's room holds lines
    ASSERT_EQ(OldLoad::kLoaded, file.load(lines));
    ASSERT_EQ(count, file.old->count);
    EXPECT_LT(file.old->slotMask, kOldSlots);
    EXPECT_GE(file.old->slotMask + 1, 2 * count);
    for (int i = 0; i < count; i += count / 8 + 1) {
      std::string name = "f" + std::to_string(i) + ".zip";
      const OldEntry* entry = describeOld(file.old.get(), {name.data(), static_cast<int>(name.size())});
      ASSERT_NE(nullptr, entry) << name;
      EXPECT_EQ("F" + std::to_string(i) + ".ZIP typed " + std::to_string(i),
                text(oldLine(*file.old, *entry)));
    }
    EXPECT_EQ(nullptr, describeOld(file.old.get(), {"NONE.ZIP", 8}));
  }
}

}  // namespace
