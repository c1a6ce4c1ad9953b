// Continuation lines joined to their entry's description, piece by piece.
#include "convert/continuation.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* why;
  std::string description;  // the entry's own, as the line rule gives it
  std::vector<std::string> continuations;
  std::string joined;
};

const std::string k254(254, 'x');

const Case kCases[] = {
    {"no continuation: as read", "Small editor  \n", {}, "Small editor  \n"},
    {"no continuation, no line end", "Last  ", {}, "Last  "},
    {"blanks", "12/15/2010  11258 Bytes\n", {"   A text editor\n"},
     "12/15/2010  11258 Bytes A text editor\n"},
    {"markers", "First  \n", {"   | second\n", "\t+  third\t \n"}, "First second third\n"},
    {"one marker only", "A\n", {" || b\n", " ++\n"}, "A | b +\n"},
    {"> as a marker", "A\n", {"   > second\n", "\t>>third\n", " >\n"}, "A second >third\n"},
    // A tab is a blank here as in the line rules: after a marker it goes
    // with the blanks.
    {"a tab after a marker goes", "A\n", {" |\tb\n", " + \t c\n"}, "A b c\n"},
    {"tabs", "A\n", {"\t\tb \t\n"}, "A b\n"},
    {"empty pieces add nothing", "A\n", {"   \n", "  |   \n", "\t\n", " c\n"}, "A c\n"},
    {"an empty first piece", "\n", {"  | only\n"}, "only\n"},
    {"the last piece's line end", "A\n", {"  b"}, "A b"},
    {"an empty last piece without one", "A\n", {"  b\n", "  |"}, "A b"},
    {"cut to 511", k254 + "\n", {" " + k254 + "\n", " " + k254 + "\n"},
     k254 + " " + k254 + " x\n"},
    {"cut inside a piece", k254 + "\n", {" " + k254 + "\n", " abc\n"},
     k254 + " " + k254 + " a\n"},
    {"nothing after the cut", k254 + "\n", {" " + k254 + "\n", " a\n", " more\n"},
     k254 + " " + k254 + " a\n"},
};

TEST(Continuation, PiecesJoinWithOneBlank) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::string name = "NAME.ZIP";
    LineEntry entry = {};
    entry.name = {name.data(), static_cast<int>(name.size())};
    entry.description = {c.description.data(), static_cast<int>(c.description.size())};
    JoinedEntry joined;
    startJoined(&joined, entry);
    for (const std::string& line : c.continuations) {
      TextSpan span = {line.data(), static_cast<int>(line.size())};
      ASSERT_TRUE(isContinuationLine(span));
      addContinuation(&joined, span);
    }
    LineEntry whole = finishJoined(&joined);
    EXPECT_EQ(name, std::string(whole.name.data, whole.name.length));
    EXPECT_EQ(c.joined, std::string(whole.description.data, whole.description.length));
  }
}

TEST(Continuation, OnlyIndentedLinesContinue) {
  for (const char* line : {" a", "\ta", " ", "\t"})
    EXPECT_TRUE(isContinuationLine({line, static_cast<int>(strlen(line))})) << line;
  for (const char* line : {"a", "\n", "", "|a", "+a"})
    EXPECT_FALSE(isContinuationLine({line, static_cast<int>(strlen(line))})) << line;
}

}  // namespace
