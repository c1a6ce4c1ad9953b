// The text of an archive's FILE_ID.DIZ made into one DESCRIPT.ION line:
// a table of cases for each of the rules, in the order they apply.
#include "convert/diz_text.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/code_page.h"

namespace {

struct Result {
  std::string line;
  bool utf8;
};

Result textOf(const std::string& member, bool detectUtf8 = false, int16_t codePage = 437) {
  char out[kDizTextMost];
  bool utf8 = true;
  int length = dizText({member.data(), static_cast<int>(member.size())},
                       codePageTable(codePage), detectUtf8, out, &utf8);
  EXPECT_GE(length, 0);
  EXPECT_LE(length, kDizTextMost);
  return {std::string(out, length), utf8};
}

struct Case {
  const char* why;
  std::string member;
  std::string line;
};

void expectLines(const Case* cases, size_t count, bool detectUtf8 = false) {
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(cases[i].why);
    EXPECT_EQ(cases[i].line, textOf(cases[i].member, detectUtf8).line);
  }
}

TEST(DizText, OnlyTheFirst8KiBAreRead) {
  // A member of 1 GiB of blanks after its words: what the host gives is
  // cut anyway, and the words are the line.
  std::string words = "TOOL 1.0 - a small tool";
  std::string member = words + std::string(kDizReadMost - words.size(), ' ') + "LATE WORDS";
  EXPECT_EQ(words, textOf(member).line);
  std::string justInside = std::string(kDizReadMost - 4, '\n') + "ABCD";
  EXPECT_EQ("ABCD", textOf(justInside).line);
  // Byte 8,192 is the last one read.
  EXPECT_EQ("ABCX", textOf(justInside.substr(0, kDizReadMost - 1) + "XYZ").line);
}

TEST(DizText, CtrlZEndsTheText) {
  const Case cases[] = {
      {"a SAUCE record after it", "Good words\r\n\x1aSAUCE00Some Title   Some Author", "Good words"},
      {"Ctrl-Z inside a line", "Half\x1a of a line", "Half"},
      {"Ctrl-Z first", "\x1aNothing", ""},
  };
  expectLines(cases, sizeof cases / sizeof *cases);
}

TEST(DizText, AnsiSequencesGoWhole) {
  const Case cases[] = {
      {"colours", "\x1b[1;33mYellow\x1b[0m words", "Yellow words"},
      {"cursor moves and an intermediate byte", "\x1b[2J\x1b[10;20HPlaced \x1b[1 qhere",
       "Placed here"},
      {"a private parameter", "\x1b[?25lHidden cursor", "Hidden cursor"},
      {"another escape goes alone", "\x1b" "7Saved \x1b" "cand", "7Saved cand"},
      {"a sequence cut by a line end", "\x1b[1;\nNext line", "Next line"},
      {"a sequence cut by a byte that ends none", "\x1b[12\x01Text", "Text"},
      {"an escape at the very end", "Words\x1b", "Words"},
      {"a sequence at the very end", "Words \x1b[1;3", "Words"},
  };
  expectLines(cases, sizeof cases / sizeof *cases);
}

TEST(DizText, LinesEndAtCrLfLfOrCr) {
  const Case cases[] = {
      {"CR LF", "First line\r\nSecond line\r\n", "First line Second line"},
      {"LF alone", "First line\nSecond line\n", "First line Second line"},
      {"CR alone", "First line\rSecond line\r", "First line Second line"},
      {"empty lines between", "One\r\n\r\n\n\rTwo", "One Two"},
      {"no line end at the end", "One\r\nTwo", "One Two"},
  };
  expectLines(cases, sizeof cases / sizeof *cases);
}

TEST(DizText, ControlsGoAndDrawingBecomesBlanks) {
  const Case cases[] = {
      {"a tab is a blank", "Tab\tseparated", "Tab separated"},
      {"Ctrl-D and other controls go", "No\x04 Ctrl-D\x01\x02\x7f here\x0c", "No Ctrl-D here"},
      {"a NUL goes", std::string("Zero\0byte", 9), "Zerobyte"},
      // A box of cp437's drawing characters: its sides become blanks.
      {"a drawn box", "\xc9\xcd\xcd\xcd\xcd\xbb\r\n\xba Boxed text \xba\r\n\xc8\xcd\xcd\xcd\xcd\xbc",
       "Boxed text"},
      {"shades and blocks", "\xb0\xb1\xb2\xdb Shaded \xdb\xb2\xb1\xb0", "Shaded"},
      {"drawing inside a line splits words", "Left\xb3Right", "Left Right"},
      // Letters of cp437 stay what they are.
      {"accented letters", "Caf\x82 cr\x8ame", "Caf\x82 cr\x8ame"},
  };
  expectLines(cases, sizeof cases / sizeof *cases);
}

TEST(DizText, LinesThatSayNothingGo) {
  const Case cases[] = {
      {"a banner of signs", "-=-=-=-=-=-=-\r\nReal text\r\n*************", "Real text"},
      {"a line of blanks", "   \t  \r\nText", "Text"},
      {"an ASCII-art logo", " __  __\r\n|  \\/  |\r\n| |\\/| |\r\nMEGA TOOL v2", "MEGA TOOL v2"},
      // A third exactly stays: "ab" and four signs.
      {"a third of letters stays", "ab----", "ab----"},
      {"less than a third goes", "ab-----", ""},
      {"blanks are not counted", "a  -  -", "a - -"},
      {"cp437's letters count", "\x82\x8a\x85----", "\x82\x8a\x85----"},
      {"cp437's signs do not", "a\xf8\xf8\xf8", ""},  // a and three degree signs
      {"only banners", "*****\r\n=-=-=-\r\n+++++", ""},
  };
  expectLines(cases, sizeof cases / sizeof *cases);
}

TEST(DizText, LinesAreTrimmedAndJoined) {
  const Case cases[] = {
      {"the sides of a frame", "| Framed words |\r\n|  More  |", "Framed words More"},
      {"several pipes and blanks at the ends", " || Inner | text ||  ", "Inner | text"},
      {"runs of blanks", "Many     blanks\t\t here", "Many blanks here"},
      {"leading and trailing blanks", "   Padded   \r\n   Lines   ", "Padded Lines"},
      {"ten lines of 45", "PROGRAM v1.0\r\nA line\r\nAnother line\r\n", "PROGRAM v1.0 A line Another line"},
  };
  expectLines(cases, sizeof cases / sizeof *cases);
}

TEST(DizText, CutTo511BytesWithNoBlankAtTheEnd) {
  std::string longLine(600, 'x');
  EXPECT_EQ(std::string(kDizTextMost, 'x'), textOf(longLine).line);
  // A blank at the cut goes.
  std::string blankAtCut = std::string(kDizTextMost - 1, 'a') + " bbbb";
  EXPECT_EQ(std::string(kDizTextMost - 1, 'a'), textOf(blankAtCut).line);
  // Lines are joined up to the cut, the rest dropped.
  std::string lines;
  for (int i = 0; i < 100; ++i)
    lines += "word" + std::to_string(i) + "\r\n";
  std::string line = textOf(lines).line;
  EXPECT_LE(line.size(), static_cast<size_t>(kDizTextMost));
  EXPECT_GT(line.size(), static_cast<size_t>(kDizTextMost - 8));
  EXPECT_EQ(0u, line.find("word0 word1 word2 "));
  EXPECT_NE(' ', line.back());
  // A line that says nothing past the cut does not make the cut stop early.
  std::string banner = std::string(505, 'a') + "\r\n" + std::string(200, '*') + "\r\nbbbbbb";
  EXPECT_EQ(std::string(505, 'a') + " bbbbb", textOf(banner).line);
  // A "|" at the cut is no frame's side: it stays.
  std::string pipe = std::string(kDizTextMost - 1, 'a') + "|zzz";
  EXPECT_EQ(std::string(kDizTextMost - 1, 'a') + "|", textOf(pipe).line);
}

TEST(DizText, Utf8UnderUIsReadAsUtf8) {
  // "Größe ▒▒ Süß": valid UTF-8 with shades among it.
  std::string utf8 = "Gr\xc3\xb6\xc3\x9f" "e \xe2\x96\x92\xe2\x96\x92 S\xc3\xbc\xc3\x9f";
  Result under = textOf(utf8, true);
  EXPECT_TRUE(under.utf8);
  EXPECT_EQ("Gr\xc3\xb6\xc3\x9f" "e S\xc3\xbc\xc3\x9f", under.line);
  // Without /u the same bytes are cp437's, and not UTF-8 to anyone.
  Result without = textOf(utf8, false);
  EXPECT_FALSE(without.utf8);
  // A banner of UTF-8 box drawing says nothing.
  EXPECT_EQ("", textOf("\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\r\n\xe2\x94\x80\xe2\x94\x80", true).line);
  // Cyrillic letters count as letters.
  std::string russian = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 -";
  EXPECT_EQ(russian, textOf(russian, true).line);
}

TEST(DizText, Utf8DetectionTakesOnlyValidUtf8) {
  struct Detect {
    const char* why;
    std::string text;
    bool utf8;
  };
  const Detect cases[] = {
      {"plain ASCII is not UTF-8 to convert", "Plain words", false},
      {"two-byte letters", "Caf\xc3\xa9", true},
      {"cp437 letters", "Caf\x82", false},
      {"an overlong form", "A\xc0\xaf", false},
      {"a surrogate", "A\xed\xa0\x80", false},
      {"past U+10FFFF", "A\xf4\x90\x80\x80", false},
      {"a lone continuation byte", "A\x80", false},
      {"a character cut by the text's end", "Caf\xc3", false},
      {"four-byte characters", "Smile \xf0\x9f\x98\x80", true},
  };
  for (const Detect& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.utf8, isUtf8Text({c.text.data(), static_cast<int>(c.text.size())}));
  }
  // A read that stopped inside a character: what was read is still UTF-8.
  std::string cut = std::string(kDizReadMost - 2, 'a') + "\xe2\x96";
  EXPECT_TRUE(isUtf8Text({cut.data(), static_cast<int>(cut.size())}));
  Result read = textOf(cut + "\x92", true);
  EXPECT_TRUE(read.utf8);
  EXPECT_EQ(std::string(kDizTextMost, 'a'), read.line);
}

TEST(DizText, Utf8CutKeepsWholeCharacters) {
  // 255 two-byte letters and one more: the cut falls inside the 256th.
  std::string letters;
  for (int i = 0; i < 256; ++i)
    letters += "\xc3\xa9";
  Result result = textOf(letters, true);
  EXPECT_TRUE(result.utf8);
  EXPECT_EQ(letters.substr(0, 510), result.line);
}

TEST(DizText, NothingLeftDescribesNothing) {
  const Case cases[] = {
      {"an empty member", "", ""},
      {"line ends alone", "\r\n\r\n\n", ""},
      {"escapes alone", "\x1b[0m\x1b[2J", ""},
      {"a frame alone", "|  |\r\n| |", ""},
  };
  expectLines(cases, sizeof cases / sizeof *cases);
}

}  // namespace
