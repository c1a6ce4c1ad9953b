#include "convert/file_name.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {

struct Case {
  const char* name;
  bool noFile;     // on every host
  bool noDosFile;  // with the 8.3 rule of MS-DOS
};

const Case kCases[] = {
    // Devices, with or without an extension, in any case.
    {"NUL", true, true},
    {"nul", true, true},
    {"CON", true, true},
    {"AUX.TXT", true, true},
    {"prn.zip", true, true},
    {"COM1", true, true},
    {"com9.doc", true, true},
    {"LPT1", true, true},
    {"LPT9.X", true, true},
    {"CLOCK$", true, true},
    {"clock$.dat", true, true},
    {"SUB\\NUL", true, true},
    {"NUL\\A.TXT", true, true},
    // Names that only look like devices.
    {"NULL", false, false},
    {"COM0", false, false},
    {"COM10", false, false},
    {"LPT", false, false},
    {"CONFIG.SYS", false, false},
    {"ACON", false, false},
    {"CLOCK", false, false},
    // A trailing dot, which Windows drops.
    {"README.", true, true},
    {"EDITOR.ZIP.", true, true},
    {".", true, true},
    {"..", true, true},
    {"SUB.\\A.TXT", true, true},
    // Wildcards, characters that Windows and MS-DOS refuse, and control
    // characters, in any part.
    {"A*B.ZIP", true, true},
    {"GAM?.ARJ", true, true},
    {"*", true, true},
    {"A<B.ZIP", true, true},
    {"A>B", true, true},
    {"A|B.TXT", true, true},
    {"\"QUOTED\".TXT", true, true},
    {"A\x01" "B.ZIP", true, true},
    {"TAB\tNAME", true, true},
    {"A\x1f", true, true},
    {"SUB\\*.ZIP", true, true},
    {"S?B\\A.ZIP", true, true},
    {"LONGNAME1\\A?.TXT", true, true},
    {"LONGNAME1\\NUL", true, true},
    {"SUB\\LONGNAME1.TXT\\CON.X", true, true},
    // Characters that some other system refuses, but not these two.
    {"A B.ZIP", false, false},
    {"A+B,C;D.ZIP", false, false},
    {"E=[F].ZIP", false, false},
    {"CAF\x82.TXT", false, false},
    {"A\x7f", false, false},
    // Names longer than 8.3: files elsewhere, but cut by MS-DOS.
    {"EDITOR.ZIPX", false, true},
    {"LONGNAME1.ZIP", false, true},
    {"A.B.C", false, true},
    {".profile", false, true},
    {"SUB\\LONGNAME1.TXT", false, true},
    {"LONGNAME1\\A.TXT", false, true},
    // Plain 8.3 names.
    {"EDITOR.ZIP", false, false},
    {"LONGNAME.ZIP", false, false},
    {"README", false, false},
    {"A", false, false},
    {"SUB\\A.TXT", false, false},
    {"------", false, false},
};

TEST(FileName, NamesThatAreNoFile) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TextSpan name = {c.name, static_cast<int>(strlen(c.name))};
    EXPECT_EQ(c.noFile, namesNoFile(name, false));
    EXPECT_EQ(c.noFile, namesNoFileAnywhere(name));
    EXPECT_EQ(c.noDosFile, namesNoFile(name, true));
    // Both questions in one pass: a reason of every host's first.
    EXPECT_EQ(c.noFile ? kNameOfNoFile : c.noDosFile ? kNameOfNoDosFile : kNameOfAFile,
              judgeName(name));
  }
}

// Each of the 256 characters between two letters: only control characters
// and the six that Windows and MS-DOS refuse make it no file's name
// (separators only split it into parts).
TEST(FileName, EveryCharacterOfAName) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    char text[3] = {'A', static_cast<char>(code), 'B'};
    bool refused = code < 0x20 || (code != 0 && strchr("*?<>|\"", code) != nullptr);
    EXPECT_EQ(refused, namesNoFile({text, 3}, false));
    EXPECT_EQ(refused, namesNoFile({text, 3}, true));
  }
}

// Only the part of the text given is the name.
TEST(FileName, OnlyTheSpanIsLookedAt) {
  EXPECT_TRUE(namesNoFile({"NUL.TXT and more", 3}, false));
  EXPECT_TRUE(namesNoFile({"NULL", 3}, false));
  EXPECT_FALSE(namesNoFile({"A.ZIP.", 5}, false));
  EXPECT_FALSE(namesNoFile({"A.ZIP*", 5}, false));
  EXPECT_TRUE(namesNoFile({"A\0B", 3}, false)) << "a zero byte is a control character";
}

}  // namespace
