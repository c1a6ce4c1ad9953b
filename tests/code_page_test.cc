// The code pages' UTF-8: the tables built from Python's codecs, and the
// conversion that leaves another program's data after a Ctrl-D alone.
#include "convert/code_page.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "memory_host.h"

namespace {

std::string utf8Of(int16_t codePage, const std::string& text) {
  std::string out(text.size() * 3, '\0');
  int length = toUtf8(codePageTable(codePage), {text.data(), static_cast<int>(text.size())},
                      &out[0]);
  out.resize(length);
  return out;
}

TEST(CodePage, KnownPagesAndNoOthers) {
  for (const char* digits : {"437", "850", "852", "866", "1251", "1252"}) {
    SCOPED_TRACE(digits);
    int16_t number = codePageNumber(digits);
    EXPECT_EQ(atoi(digits), number);
    EXPECT_NE(nullptr, codePageTable(number));
  }
  for (const char* digits : {"", "0", "0437", "43", "4370", "437 ", "1250", "65001", "x"})
    EXPECT_EQ(0, codePageNumber(digits)) << "[" << digits << "]";
  EXPECT_EQ(nullptr, codePageTable(1250));
}

struct Case {
  int16_t codePage;
  std::string in;
  std::string out;
};

const Case kCases[] = {
    {437, "plain ASCII\n", "plain ASCII\n"},
    {437, "\x80\x9b\xe1\xfe", "\xc3\x87\xc2\xa2\xc3\x9f\xe2\x96\xa0"},  // Ç ¢ ß ■
    {850, "\x9b\xd5", "\xc3\xb8\xc4\xb1"},                              // ø ı
    {852, "\xa5\xd8", "\xc4\x85\xc4\x9b"},                              // ą ě
    {866, "\x8f\xe0\xa8\xa2\xa5\xe2", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
    {1251, "\xcf\xf0\xe8", "\xd0\x9f\xd1\x80\xd0\xb8"},                 // При
    {1252, "\x80\xe9", "\xe2\x82\xac\xc3\xa9"},                         // € é
    // A byte that the code page leaves undefined is the replacement
    // character.
    {1252, "\x81", "\xef\xbf\xbd"},
    {1251, "\x98", "\xef\xbf\xbd"},
    // From the first Ctrl-D on, another program's data: not converted.
    {437, "\x80\x04\x80\x04\x80", "\xc3\x87\x04\x80\x04\x80"},
    {437, std::string("\x80\0\x80", 3), std::string("\xc3\x87\0\xc3\x87", 5)},
};

TEST(CodePage, BytesBecomeUtf8) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(c.out, utf8Of(c.codePage, c.in));
  }
}

// Every table agrees with Python's codec, byte for byte.
TEST(CodePage, TablesAreThoseOfPythonsCodecs) {
#if defined(_WIN32)
  GTEST_SKIP() << "python3 runs on the build machine, not under Windows";
#endif
  for (int16_t number : kCodePageNumbers) {
    SCOPED_TRACE(number);
    std::string command = "python3 -c \"import sys; sys.stdout.buffer.write(bytes(range(128, "
                          "256)).decode('cp" +
                          std::to_string(number) +
                          "', 'replace').encode('utf-8'))\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string python;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      python.append(buffer, got);
    ASSERT_EQ(0, pclose(pipe)) << "python3 is needed to check the tables";
    std::string all;
    for (int c = 128; c < 256; ++c)
      all += static_cast<char>(c);
    EXPECT_EQ(python, utf8Of(number, all));
  }
}

// Through a stream, in pieces: a long text converts whole, and a Ctrl-D far
// into it still ends the conversion.
TEST(CodePage, WriteUtf8ConvertsLongTextsUpToTheCtrlD) {
  std::string text(300, '\x80');
  text += '\x04';
  text += std::string(10, '\x80');
  MemoryHost host;
  HostInUse use(&host);
  writeUtf8(standardOutput(), codePageTable(437), {text.data(), static_cast<int>(text.size())});
  std::string expected;
  for (int i = 0; i < 300; ++i)
    expected += "\xc3\x87";
  expected += '\x04' + std::string(10, '\x80');
  EXPECT_EQ(expected, host.flushedOutput());
}

}  // namespace

namespace {

// A kept name from a UTF-8 file, back in the list's code page.
TEST(CodePage, Utf8BackToTheCodePage) {
  const unsigned char* cp437 = codePageTable(437);
  struct Case {
    std::string utf8;
    std::string codePage;  // "" where it has none
  };
  const Case cases[] = {
      {"R\xC3\xA9SUM\xC3\xA9.TXT", "R\x82SUM\x82.TXT"},
      {"PLAIN.TXT", "PLAIN.TXT"},
      {"\xE2\x96\x91", "\xB0"},           // a three-byte character
      {"\xD0\x96.TXT", ""},               // not in code page 437
      {"CAF\x82.TXT", ""},                // not UTF-8
      {"\xC3", ""},                       // cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    char out[80];
    int length = fromUtf8(cp437, {c.utf8.data(), static_cast<int>(c.utf8.size())}, out, sizeof out);
    EXPECT_EQ(c.codePage, length < 0 ? std::string() : std::string(out, static_cast<size_t>(length)));
  }
  char small[4];
  EXPECT_EQ(-1, fromUtf8(cp437, {"ABCDE", 5}, small, sizeof small));
}

}  // namespace
