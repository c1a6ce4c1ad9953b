// Text streams read and write whole lists the same way whatever the size of
// the host's reads and wherever a CR, an LF or a Ctrl-Z falls in them.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "line_ends.h"
#include "memory_host.h"

namespace {

// What readLineSpan must give: the data up to the first Ctrl-Z without its
// CRs, line by line, each line cut to its first `most` characters and its
// line end.
std::vector<std::string> expectedLines(const std::string& data, size_t most) {
  const std::string text = fromDosText(data);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    bool hasEnd = end != std::string::npos;
    std::string line = text.substr(at, hasEnd ? end - at : std::string::npos);
    if (line.size() > most)
      line.resize(most);
    if (hasEnd)
      line += '\n';
    lines.push_back(line);
    at = hasEnd ? end + 1 : text.size();
  }
  return lines;
}

std::vector<std::string> readAll(const std::string& data, long chunk, int most) {
  MemoryHost host;
  host.addFile("LIST", data);
  host.faults().readChunk = chunk;
  HostInUse use(&host);
  std::vector<std::string> lines;
  TextStream* s = openText("LIST", "r");
  EXPECT_NE(nullptr, s);
  TextSpan line;
  while (readLineSpan(s, most, &line))
    lines.emplace_back(line.data, static_cast<size_t>(line.length));
  EXPECT_TRUE(textAtEnd(s));
  EXPECT_FALSE(textFailed(s));
  closeText(s);
  return lines;
}

// Bytes from a small alphabet heavy in line ends, the same for every run.
std::string mixedText(size_t size, unsigned seed) {
  const char kAlphabet[] = "ab \r\n\r\n\r\r\nxyz/[]";
  std::string text;
  unsigned state = seed;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    text += kAlphabet[(state >> 16) % (sizeof kAlphabet - 1)];
  }
  return text;
}

TEST(TextStreamRead, LinesDoNotDependOnTheSizeOfReads) {
  const std::string cases[] = {
      "EDITOR.ZIP  Small editor\r\nGAME.ARJ /t Space game\r\n",
      "CR alone\rin a line\r\n\r\r\nlast without end",
      "CR LF split by reads\r",
      "\r\r\r\r",
      "before\x1A" "after\r\n",
      std::string("NUL\0in\0a line\r\n\0\r\n", 18),
      std::string(300, 'x') + "\r\n" + std::string(254, 'y') + "\r\r\n",
      mixedText(5000, 1),
      // Longer than the stream's read block, so that reads end at every place.
      mixedText(600000, 2),
      std::string(70000, 'L') + "\r\n" + mixedText(70000, 3),
  };
  const long chunks[] = {1, 2, 3, 7, 16, 17, 64 * 1024, 1 << 20};
  for (const std::string& data : cases) {
    for (long chunk : chunks) {
      SCOPED_TRACE("chunk " + std::to_string(chunk) + ", data " + data.substr(0, 40));
      EXPECT_EQ(expectedLines(data, 254), readAll(data, chunk, 254));
      EXPECT_EQ(expectedLines(data, 20), readAll(data, chunk, 20));
    }
  }
}

TEST(TextStreamWrite, EveryLineFeedBecomesCrLf) {
  const std::string cases[] = {
      "NAME.ZIP Description\n",
      "\n\nno end",
      "CR stays\ras it is\n",
      mixedText(3000, 4),
      mixedText(200000, 5),  // crosses the buffer many times
  };
  for (const std::string& data : cases) {
    std::string expected;
    for (char c : data)
      expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (size_t piece : {size_t(1), size_t(5), size_t(4096), data.size()}) {
      MemoryHost host;
      {
        HostInUse use(&host);
        TextStream* s = openText("DESCRIPT.ION", "w");
        ASSERT_NE(nullptr, s);
        for (size_t at = 0; at < data.size(); at += piece)
          writeBytes(s, data.data() + at, static_cast<int>(std::min(piece, data.size() - at)));
        EXPECT_EQ(0, closeText(s));
      }
      EXPECT_EQ(expected, host.contents("DESCRIPT.ION")) << "pieces of " << piece;
    }
  }
}

}  // namespace
