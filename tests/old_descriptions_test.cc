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

struct OldFile {
  std::unique_ptr<OldDescriptions> old{new OldDescriptions};
  MemoryHost host;
  HostInUse use{&host};
  // What the loads take of the far room goes back with the file.
  uint32_t mark = farMark();
  ~OldFile() { farRelease(mark); }

  OldLoad load(const std::string& bytes) {
    host.addFile("C:\\AREA\\descript.ion", bytes);
    return loadOldDescriptions("C:\\AREA\\descript.ion", old.get());
  }
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (int i = 0; i < old->count; ++i)
      all.push_back(text(oldName(entry(i))));
    return all;
  }
  OldEntry entry(int i) const { return oldEntry(*old, i); }
  std::string text(OldPiece piece) const {
    std::string bytes(piece.length, '\0');
    copyOld(*old, piece, &bytes[0]);
    return bytes;
  }
};

// A disk that tells names apart by case, with the old file in a second
// spelling beside descript.ion.  The memory host matches names regardless
// of case, so the second file is kept under a name of its own.
struct TwoSpellingsHost : MemoryHost {
  bool otherSpelling(const char* path, char* spelling, int size) override {
    if (std::string(path) != "C:\\AREA\\descript.ion" || size < 13)
      return false;
    strcpy(spelling, "SECOND.ION");
    return true;
  }
};

// Both spellings are read, descript.ion first: each with its own mark and
// its own closing Ctrl-Z, a last line without a line end staying a line of
// its own.  An entry of the second for a name that the first gave (in any
// case) is passed over, as if described; its other entries are kept, each.
TEST(OldDescriptions, SecondSpellingIsReadAfterTheFirst) {
  struct Case {
    const char* what;
    std::string first, second;
    std::vector<std::string> names;
    std::vector<bool> passedOver;
    bool marked;
  };
  const std::string kMark = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"names in both", "A.ZIP a1\r\nB.ZIP b1\r\n",
       "b.zip b2\r\nC.ZIP c2\r\nC.ZIP c3\r\nA.ZIP a2\r\n",
       {"A.ZIP", "B.ZIP", "b.zip", "C.ZIP", "C.ZIP", "A.ZIP"},
       {false, false, true, false, false, true}, false},
      {"no line end, a Ctrl-Z", "A.ZIP a1\x1a", "B.ZIP b2\x1a\r\n", {"A.ZIP", "B.ZIP"},
       {false, false}, false},
      {"the second marked", "A.ZIP a1", kMark + "B.ZIP b2\r\n", {"A.ZIP", "B.ZIP"},
       {false, false}, true},
      {"the first marked", kMark + "A.ZIP a1\r\n", "A.ZIP a2\r\n", {"A.ZIP", "A.ZIP"},
       {false, true}, true},
      {"an empty first", "", "A.ZIP a2\r\n", {"A.ZIP"}, {false}, false},
      {"an empty second", "A.ZIP a1\r\n", "", {"A.ZIP"}, {false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoSpellingsHost host;
    HostInUse use(&host);
    uint32_t mark = farMark();
    std::unique_ptr<OldDescriptions> old(new OldDescriptions);
    host.addFile("C:\\AREA\\descript.ion", c.first);
    host.addFile("C:\\AREA\\SECOND.ION", c.second);
    ASSERT_EQ(OldLoad::kLoaded, loadOldDescriptions("C:\\AREA\\descript.ion", old.get()));
    EXPECT_EQ(c.marked, old->marked);
    std::vector<std::string> names;
    std::vector<bool> passedOver;
    for (int i = 0; i < old->count; ++i) {
      OldEntry entry = oldEntry(*old, i);
      std::string name(oldName(entry).length, '\0');
      copyOld(*old, oldName(entry), &name[0]);
      names.push_back(name);
      passedOver.push_back(entry.described);
    }
    EXPECT_EQ(c.names, names);
    EXPECT_EQ(c.passedOver, passedOver);
    farRelease(mark);
  }
}

// A second spelling that can't be read leaves the area's old file as it is.
TEST(OldDescriptions, SecondSpellingThatCannotBeReadIsAFailure) {
  TwoSpellingsHost host;
  HostInUse use(&host);
  uint32_t mark = farMark();
  std::unique_ptr<OldDescriptions> old(new OldDescriptions);
  host.addFile("C:\\AREA\\descript.ion", "A.ZIP a1\r\n");
  EXPECT_EQ(OldLoad::kUnreadable, loadOldDescriptions("C:\\AREA\\descript.ion", old.get()));
  EXPECT_EQ(0, old->count);
  EXPECT_EQ(mark, farMark()) << "nothing stays taken";
}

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
  EXPECT_EQ("\"long name.txt\" A long name", file.text(oldLine(file.entry(1))));
  EXPECT_EQ("", file.text(oldExtra(file.entry(0))));
  EXPECT_EQ("\x04\x01\x02 data", file.text(oldExtra(file.entry(2))));
  EXPECT_EQ("LAST.ZIP no line end", file.text(oldLine(file.entry(5))));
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
      lines.push_back(file.text(oldLine(file.entry(i))));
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
    OldEntry first;
    ASSERT_TRUE(describeOld(file.old.get(), {"a.ZIP", 5}, nullptr, &first));
    EXPECT_EQ("A.ZIP 0", file.text(oldLine(first)));
  }
  for (int i = 0; i < 1000; ++i)
    EXPECT_TRUE(file.entry(i).described) << i;
  EXPECT_FALSE(file.entry(1000).described);
  OldEntry other;
  ASSERT_TRUE(describeOld(file.old.get(), {"B.ZIP", 5}, nullptr, &other));
  EXPECT_EQ("B.ZIP other", file.text(oldLine(other)));
  EXPECT_FALSE(describeOld(file.old.get(), {"C.ZIP", 5}, nullptr, &other));
}

TEST(OldDescriptions, NamesMatchRegardlessOfCase) {
  OldFile file;
  ASSERT_EQ(OldLoad::kLoaded, file.load("a.zip one\r\nB.ZIP two\r\nA.ZIP three\x04x\r\n"));
  OldEntry first;
  ASSERT_TRUE(describeOld(file.old.get(), {"A.Zip", 5}, nullptr, &first));
  EXPECT_EQ("a.zip one", file.text(oldLine(first)));
  // Every entry of that name is described; the others are not.
  EXPECT_TRUE(file.entry(0).described);
  EXPECT_FALSE(file.entry(1).described);
  EXPECT_TRUE(file.entry(2).described);
  EXPECT_FALSE(describeOld(file.old.get(), {"A.ZI", 4}, nullptr, &first));
  EXPECT_FALSE(describeOld(file.old.get(), {"C.ZIP", 5}, nullptr, &first));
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

TEST(OldDescriptions, WhatTheFarRoomLeavesBoundsWhatIsKept) {
  // As on MS-DOS with less memory free than the room the limits allow: the
  // text, then its entries, each find too little room, which is memory
  // running out, not too many entries.  Nothing stays taken either way.
  std::string bytes = "A.ZIP one\r\nB.ZIP two\r\nC.ZIP three\r\n";
  for (uint32_t spare : {0u, 10u, static_cast<uint32_t>(bytes.size()),
                         static_cast<uint32_t>(bytes.size() + 3 * sizeof(OldEntry) - 1)}) {
    SCOPED_TRACE(spare);
    OldFile file;
    FarBlock most;
    ASSERT_TRUE(farTake(farFree() - spare, &most));
    EXPECT_EQ(OldLoad::kNoMemory, file.load(bytes));
    EXPECT_EQ(spare, farFree());
    farRelease(most.start);
  }
  OldFile file;
  FarBlock most;
  ASSERT_TRUE(farTake(farFree() - (bytes.size() + 3 * sizeof(OldEntry) + 16 * 4), &most));
  EXPECT_EQ(OldLoad::kLoaded, file.load(bytes));
  EXPECT_EQ((std::vector<std::string>{"A.ZIP", "B.ZIP", "C.ZIP"}), file.names());
  EXPECT_EQ(0u, farFree());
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
      OldEntry entry;
      ASSERT_TRUE(describeOld(file.old.get(), {name.data(), static_cast<int>(name.size())},
                              nullptr, &entry))
          << name;
      EXPECT_EQ("F" + std::to_string(i) + ".ZIP typed " + std::to_string(i),
                file.text(oldLine(entry)));
    }
    OldEntry none;
    EXPECT_FALSE(describeOld(file.old.get(), {"NONE.ZIP", 8}, nullptr, &none));
  }
}

}  // namespace

namespace {

// The old file's encoding, as Double Commander decides it: a mark, or
// every byte of 0x80 and above part of valid UTF-8.
TEST(OldDescriptions, EncodingOfTheOldFile) {
  struct Case {
    const char* why;
    std::string bytes;
    bool marked;
    bool validUtf8;
  };
  const Case cases[] = {
      {"plain ASCII", "A.ZIP a\r\n", false, true},
      {"a mark", "\xEF\xBB\xBF" "A.ZIP \xC3\xA9\r\n", true, true},
      {"UTF-8 without a mark", "A.ZIP Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\r\n", false, true},
      {"a code-page byte", "A.ZIP Caf\x82\r\n", false, false},
      {"an overlong form", "A.ZIP \xC0\xAF\r\n", false, false},
      {"a surrogate", "A.ZIP \xED\xA0\x80\r\n", false, false},
      {"cut at the end", "A.ZIP \xE2\x82", false, false},
      {"past U+10FFFF", "A.ZIP \xF4\x90\x80\x80\r\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    OldFile file;
    ASSERT_EQ(OldLoad::kLoaded, file.load(c.bytes));
    EXPECT_EQ(c.marked, file.old->marked);
    EXPECT_EQ(c.marked, file.old->utf8);
    EXPECT_EQ(c.validUtf8, file.old->validUtf8);
  }
}

// The check for UTF-8 passes over plain bytes four at a time: a byte of
// 0x80 and above is found at every place of a four-byte step, and where
// the old file is read a piece at a time (512 bytes on MS-DOS, 4096
// elsewhere), on either side of a piece's end.
TEST(OldDescriptions, EncodingWhereverTheFirstHighByteLies) {
  const size_t places[] = {0, 1, 2, 3, 4, 5, 6, 7, 509, 510, 511, 512, 513, 4093, 4094, 4095,
                           4096, 4097};
  for (size_t place : places) {
    // Plain lines up to `place`, then the byte.
    std::string plain;
    for (int n = 0; plain.size() < place; ++n)
      plain += "F" + std::to_string(n) + ".ZIP plain\r\n";
    plain.resize(place);
    if (place > 0)
      plain[place - 1] = '\n';
    SCOPED_TRACE("the first high byte at " + std::to_string(place));
    struct Case {
      std::string after;
      bool validUtf8;
    };
    const Case cases[] = {{"A.ZIP Caf\x82 and more\r\n", false},
                          {"A.ZIP Caf\xC3\xA9 and more\r\n", true}};
    for (const Case& c : cases) {
      OldFile file;
      ASSERT_EQ(OldLoad::kLoaded, file.load(plain + c.after));
      EXPECT_EQ(c.validUtf8, file.old->validUtf8);
    }
  }
}

// A name that a piece's end cuts in two (the old file is read a piece at a
// time: 512 bytes on MS-DOS, 4096 elsewhere), or one longer than a piece,
// is read whole, and found by the list's name regardless of case.
TEST(OldDescriptions, NamesAcrossAPiecesEnd) {
  const std::string longName = std::string(5000, 'N') + ".ZIP";
  for (size_t end : {size_t{512}, size_t{4096}}) {
    for (size_t before : {size_t{1}, size_t{5}, size_t{9}}) {
      for (const std::string& name : {std::string("CUTNAME1.ZIP"), longName}) {
        SCOPED_TRACE("a name of " + std::to_string(name.size()) + " bytes, cut " +
                     std::to_string(before) + " bytes into it at " + std::to_string(end));
        std::string filler = "FILLER.TXT ";
        filler += std::string(end - before - filler.size() - 2, 'x') + "\r\n";
        OldFile file;
        ASSERT_EQ(OldLoad::kLoaded, file.load(filler + name + "\tits old text\r\n"));
        EXPECT_EQ((std::vector<std::string>{"FILLER.TXT", name}), file.names());
        std::string asListed = name;
        asListed[0] = static_cast<char>(asListed[0] - 'A' + 'a');
        OldEntry found;
        ASSERT_TRUE(describeOld(file.old.get(), {asListed.data(), static_cast<int>(asListed.size())},
                                nullptr, &found));
        EXPECT_EQ(name + "\tits old text", file.text(oldLine(found)));
      }
    }
  }
}

// The names written under /u: regardless of case, each once, past the
// sizes at which the table grows.
TEST(WrittenNames, EachNameOnceRegardlessOfCase) {
  uint32_t mark = farMark();
  WrittenNames names;
  startWrittenNames(&names);
  auto span = [](const std::string& text) { return TextSpan{text.data(), static_cast<int>(text.size())}; };
  EXPECT_FALSE(writtenBefore(&names, span("A.ZIP")));
  EXPECT_TRUE(writtenBefore(&names, span("a.zip")));
  EXPECT_FALSE(writtenBefore(&names, span("A.ZI")));
  EXPECT_FALSE(writtenBefore(&names, span("R\x82SUM\x82.TXT")));
  EXPECT_TRUE(writtenBefore(&names, span("r\x82sum\x82.txt")));
  EXPECT_FALSE(writtenBefore(&names, span("R\x90SUM\x90.TXT")));  // É is not é's upper case here
  for (int i = 0; i < 3000; ++i)
    ASSERT_FALSE(writtenBefore(&names, span("FILE" + std::to_string(i) + ".ZIP")));
  for (int i = 0; i < 3000; ++i)
    ASSERT_TRUE(writtenBefore(&names, span("file" + std::to_string(i) + ".zip")));
  EXPECT_TRUE(writtenBefore(&names, span("A.ZIP")));
  EXPECT_FALSE(names.full);
  farRelease(mark);
}

// Where the far room can't hold another name, the set says so: the caller
// must not promise each file once.  At each place the room runs out: the
// first table, the text, and a later doubling of the table.
TEST(WrittenNames, RoomRunningOutIsSaid) {
  auto span = [](const std::string& text) { return TextSpan{text.data(), static_cast<int>(text.size())}; };
  for (uint32_t spare : {0u, 64u * 4u + 32u * 16u, 64u * 4u + 32u * 16u + 512u + 100u}) {
    SCOPED_TRACE(spare);
    uint32_t mark = farMark();
    FarBlock most;
    ASSERT_TRUE(farTake(farFree() - spare, &most));
    WrittenNames names;
    startWrittenNames(&names);
    int noted = 0;
    for (; noted < 1000 && !names.full; ++noted)
      EXPECT_FALSE(writtenBefore(&names, span("FILE" + std::to_string(noted) + ".ZIP")));
    EXPECT_TRUE(names.full);
    // Those noted before are still known.
    for (int i = 0; i + 1 < noted; ++i)
      ASSERT_TRUE(writtenBefore(&names, span("file" + std::to_string(i) + ".zip")));
    farRelease(mark);
  }
}

}  // namespace
