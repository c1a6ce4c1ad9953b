// The text streams over the in-memory host, which hands a file out in
// blocks as small as a test asks, so that every rule is also tried across
// the edge of a block.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>

#include "memory_host.h"

namespace {

const char kList[] = "FILES.BBS";
const char kWritten[] = "descript.ion";

class TextStreamTest : public ::testing::Test {
 protected:
  // Standard output shows each call at once, as on a console.
  TextStreamTest() { host.setConsole(true); }

  MemoryHost host;
  HostInUse installed{&host};

  // Every line a reader gets, each with its count checked.
  std::string readAll(const std::string& contents, long block, int most = 254) {
    host.addFile(kList, contents);
    host.faults().readChunk = block;
    TextStream* s = openText("FILES.BBS", "r");
    EXPECT_NE(nullptr, s);
    std::string lines;
    TextSpan line;
    while (!textAtEnd(s) && !textFailed(s)) {
      if (!readLineSpan(s, most, &line))
        break;
      EXPECT_GT(line.length, 0);
      lines += std::string(line.data, static_cast<size_t>(line.length)) + "|";
    }
    closeText(s);
    return lines;
  }
};

TEST_F(TextStreamTest, ReadingDropsCarriageReturnsAndStopsAtCtrlZ) {
  struct Case {
    const char* contents;
    const char* lines;  // each line read, followed by "|"
  } cases[] = {
      {"one\r\ntwo\r\n", "one\n|two\n|"},
      {"one\ntwo", "one\n|two|"},
      {"\r\r\r", ""},
      {"o\rn\re\r\n\r\n", "one\n|\n|"},
      {"one\r\n\x1atwo\r\n", "one\n|"},
      {"one\x1a\r\ntwo", "one|"},
      {"\x1a", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    for (long block : {1L, 2L, 3L, 1L << 20}) {
      SCOPED_TRACE(std::string(c.contents) + " in blocks of " + std::to_string(block));
      EXPECT_EQ(c.lines, readAll(c.contents, block));
    }
  }
}

// A line longer than the most is cut to it and its line end; the rest of
// it never passes for a line of its own.
TEST_F(TextStreamTest, LongLineIsCutAndItsRestDropped) {
  for (long block : {1L, 4L, 1L << 20}) {
    SCOPED_TRACE(block);
    EXPECT_EQ("abcd\n|", readAll("abcdefgh\n", block, 4));
    EXPECT_EQ("abcd\n|ij\n|", readAll("abcdefgh\r\nij\r\n", block, 4));
    EXPECT_EQ("abcd|", readAll("abcdefgh", block, 4));
    EXPECT_EQ("abc\n|", readAll("abc\n", block, 4));
    EXPECT_EQ("a\n|", readAll("ab\n", block, 1));
  }
}

TEST_F(TextStreamTest, AtEndOnlyAfterAReadFoundNothing) {
  host.addFile(kList, "one\ntwo\n");
  TextStream* s = openText("FILES.BBS", "r");
  TextSpan line;
  EXPECT_FALSE(textAtEnd(s));
  ASSERT_TRUE(readLineSpan(s, 254, &line));
  ASSERT_TRUE(readLineSpan(s, 254, &line));
  EXPECT_EQ("two\n", std::string(line.data, line.length));
  // The last character has been taken, but no read has found the end yet.
  EXPECT_FALSE(textAtEnd(s));
  EXPECT_FALSE(readLineSpan(s, 254, &line));
  EXPECT_TRUE(textAtEnd(s));
  EXPECT_FALSE(textFailed(s));
  EXPECT_FALSE(readLineSpan(s, 254, &line));
  closeText(s);
}

TEST_F(TextStreamTest, ReadErrorIsLastingAndNotTheEnd) {
  host.addFile(kList, "one\ntwo\nthree\n");
  host.faults().readChunk = 2;
  host.faults().readLimit = 6;
  TextStream* s = openText("FILES.BBS", "r");
  TextSpan line;
  ASSERT_TRUE(readLineSpan(s, 254, &line));
  EXPECT_EQ("one\n", std::string(line.data, line.length));
  // The line that the error cut short is not given.
  EXPECT_FALSE(readLineSpan(s, 254, &line));
  EXPECT_TRUE(textFailed(s));
  EXPECT_FALSE(textAtEnd(s));
  host.faults().readLimit = -1;
  EXPECT_FALSE(readLineSpan(s, 254, &line));
  EXPECT_FALSE(textAtEnd(s));
  closeText(s);
}

TEST_F(TextStreamTest, LastLineWithoutLineEndReachesTheEnd) {
  host.addFile(kList, "one\ntwo");
  TextStream* s = openText("FILES.BBS", "r");
  TextSpan line;
  ASSERT_TRUE(readLineSpan(s, 254, &line));
  EXPECT_FALSE(textAtEnd(s));
  // The last line, without its line end: the read that looked for more
  // found the end.
  ASSERT_TRUE(readLineSpan(s, 254, &line));
  EXPECT_EQ("two", std::string(line.data, line.length));
  EXPECT_TRUE(textAtEnd(s));
  EXPECT_FALSE(readLineSpan(s, 254, &line));
  EXPECT_FALSE(textFailed(s));
  closeText(s);
}

TEST_F(TextStreamTest, WritingTurnsLineFeedsIntoCrLf) {
  TextStream* s = openText("descript.ion", "w");
  ASSERT_NE(nullptr, s);
  writeText(s, "A.ZIP");
  writeChar(s, ' ');
  writeText(s, "one\n\ntwo\n");
  writeChar(s, '\n');
  writeBytes(s, "x\0y\n", 4);
  EXPECT_EQ(0, flushText(s));
  EXPECT_EQ(0, closeText(s));
  const char expected[] = "A.ZIP one\r\n\r\ntwo\r\n\r\nx\0y\r\n";
  EXPECT_EQ(std::string(expected, sizeof expected - 1), host.contents(kWritten));
}

TEST_F(TextStreamTest, LargeOutputSurvivesTheBufferEdge) {
  std::string line(99, 'x');
  std::string expected;
  TextStream* s = openText("descript.ion", "w");
  for (int i = 0; i < 2000; ++i) {
    writeText(s, line.c_str());
    writeChar(s, '\n');
    expected += line + "\r\n";
  }
  EXPECT_EQ(0, closeText(s));
  EXPECT_EQ(expected, host.contents(kWritten));
}

// The spaces follow the text and serve that text only; a longer text is
// written whole.
TEST_F(TextStreamTest, PaddedWriteFillsAfterTheTextOnly) {
  TextStream* out = standardOutput();
  host.clearOutput();
  writePadded(out, "ab", 5);
  writeText(out, "|");
  writePadded(out, "c", 4);
  writeText(out, "|");
  writePadded(out, "", 20);
  writeText(out, "|");
  writePadded(out, "longer", 3);
  writeText(out, "|\n");
  EXPECT_EQ("ab   |c   |" + std::string(20, ' ') + "|longer|\r\n", host.output());
}

TEST_F(TextStreamTest, StandardOutputToAFileWaitsForTheEnd) {
  host.setConsole(false);
  host.clearOutput();
  writeText(standardOutput(), "line\n");
  writeChar(standardOutput(), '!');
  EXPECT_EQ("", host.output());
  closeAllText();
  EXPECT_EQ("line\r\n!", host.output());
}

// The console takes the host's line end; a file is CR LF whatever the host.
TEST_F(TextStreamTest, ConsoleLineEndIsTheHostsAndFilesStayCrLf) {
  host.setConsoleLineEnd(false);
  host.clearOutput();
  writeText(standardOutput(), "\nDone!\n");
  TextStream* s = openText(kWritten, "w");
  const char name[] = "A.ZIP";
  const char description[] = "one\n";
  writeJoined(s, {name, 5}, ' ', {description, 4});
  writeText(s, "B.ZIP two\n");
  EXPECT_EQ(0, closeText(s));
  EXPECT_EQ("\nDone!\n", host.output());
  EXPECT_EQ("A.ZIP one\r\nB.ZIP two\r\n", host.contents(kWritten));
}

TEST_F(TextStreamTest, FailedWriteIsReportedAndNothingIsKept) {
  // A write cut short, as on a full disk, is a failure too.
  struct ShortWrites : MemoryHost {
    long writeHandle(int handle, const void* buffer, long count) override {
      return MemoryHost::writeHandle(handle, buffer, count / 2);
    }
  } failing;
  failing.addFile(kWritten, "OLD.ZIP earlier\r\n");
  HostInUse again(&failing);
  TextStream* s = openText(kWritten, "w");
  writeText(s, "A.ZIP one\n");
  EXPECT_NE(0, flushText(s));
  EXPECT_TRUE(textFailed(s));
  EXPECT_NE(0, closeText(s));
  EXPECT_EQ("OLD.ZIP earlier\r\n", failing.contents(kWritten));
}

}  // namespace
