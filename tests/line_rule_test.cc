// The line rule on single lines: which lines are entries, and the spans of
// their name and description.
#include "convert/line_rule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string line;
  const char* switches;  // s: strip counters, l: leave designators, c: "}" counters,
                         // u: UTF-8 for file managers
  bool isEntry;
  std::string name;
  std::string description;
};

const Case kCases[] = {
    {"EDITOR.ZIP  [03] Small editor\n", "", true, "EDITOR.ZIP", "[03] Small editor\n"},
    {"EDITOR.ZIP  [03] Small editor\n", "s", true, "EDITOR.ZIP", "Small editor\n"},
    {"EDITOR.ZIP  {03} Small editor\n", "sc", true, "EDITOR.ZIP", "Small editor\n"},
    {"GAME.ARJ /t Space game\n", "", true, "GAME.ARJ", "Space game\n"},
    {"GAME.ARJ /t Space game\n", "l", true, "GAME.ARJ", "/t Space game\n"},
    {"GAME.ARJ /tb\n", "", true, "GAME.ARJ", "\n"},
    {"GAME.ARJ /tb", "", true, "GAME.ARJ", ""},
    {"A.ZIP [99]\n", "s", true, "A.ZIP", "\n"},
    {"A.ZIP [99]", "s", true, "A.ZIP", ""},
    {"A.ZIP no line end", "", true, "A.ZIP", "no line end"},
    // A zero byte is a character like any other here.
    {std::string("N\0L.ZIP desc\n", 13), "", true, std::string("N\0L.ZIP", 7), "desc\n"},
    {"ABCDEFGH.ZIP twelve\n", "", true, "ABCDEFGH.ZIP", "twelve\n"},
    {"ABCDEFGHI.ZIP thirteen\n", "", false, "", ""},
    // File managers show long names: with /u they are kept.
    {"ABCDEFGHI.ZIP thirteen\n", "u", true, "ABCDEFGHI.ZIP", "thirteen\n"},
    {"A_VERY_LONG_NAME_INDEED.TEXT   x\n", "u", true, "A_VERY_LONG_NAME_INDEED.TEXT", "x\n"},
    {"NOSPACE_BUT_LONG_ENOUGH\n", "u", false, "", ""},
    // A name no path could hold is none, even with /u.
    {std::string(79, 'N') + " x\n", "u", true, std::string(79, 'N'), "x\n"},
    {std::string(80, 'N') + " x\n", "u", false, "", ""},
    {"NOSPACE\n", "", false, "", ""},
    {" INDENTED.ZIP x\n", "", false, "", ""},
    {"\n", "", false, "", ""},
    {"C:\\LISTS\\A.ZIP x\n", "", false, "", ""},
    {"", "", false, "", ""},
};

TEST(LineRule, LinesGiveNameAndDescriptionSpans) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line + " with [" + c.switches + "]");
    RunSettings settings;
    const std::string switches = c.switches;
    settings.stripCounters = switches.find('s') != std::string::npos;
    settings.stripDesignators = switches.find('l') == std::string::npos;
    settings.utf8Output = switches.find('u') != std::string::npos;
    if (switches.find('c') != std::string::npos)
      settings.counterClose = '}';
    TextSpan line = {c.line.data(), static_cast<int>(c.line.size())};
    LineEntry entry;
    ASSERT_EQ(c.isEntry, parseListLine(line, settings, &entry));
    if (!c.isEntry)
      continue;
    // Both parts are spans into the line itself.
    EXPECT_EQ(c.line.data(), entry.name.data);
    EXPECT_GE(entry.description.data, c.line.data());
    EXPECT_LE(entry.description.data + entry.description.length, c.line.data() + c.line.size());
    EXPECT_EQ(c.name, std::string(entry.name.data, entry.name.length));
    EXPECT_EQ(c.description, std::string(entry.description.data, entry.description.length));
  }
}

}  // namespace
