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
  LineVerdict verdict;
  std::string name;
  std::string description;
};

const Case kCases[] = {
    {"EDITOR.ZIP  [03] Small editor\n", "", kLineEntry, "EDITOR.ZIP", "[03] Small editor\n"},
    {"EDITOR.ZIP  [03] Small editor\n", "s", kLineEntry, "EDITOR.ZIP", "Small editor\n"},
    {"EDITOR.ZIP  {03} Small editor\n", "sc", kLineEntry, "EDITOR.ZIP", "Small editor\n"},
    {"GAME.ARJ /t Space game\n", "", kLineEntry, "GAME.ARJ", "Space game\n"},
    {"GAME.ARJ /t Space game\n", "l", kLineEntry, "GAME.ARJ", "/t Space game\n"},
    {"GAME.ARJ /tb\n", "", kLineEntry, "GAME.ARJ", "\n"},
    {"GAME.ARJ /tb", "", kLineEntry, "GAME.ARJ", ""},
    {"A.ZIP [99]\n", "s", kLineEntry, "A.ZIP", "\n"},
    {"A.ZIP [99]", "s", kLineEntry, "A.ZIP", ""},
    {"A.ZIP no line end", "", kLineEntry, "A.ZIP", "no line end"},
    // A zero byte is a character like any other here.
    {std::string("N\0L.ZIP desc\n", 13), "", kLineEntry, std::string("N\0L.ZIP", 7), "desc\n"},
    {"ABCDEFGH.ZIP twelve\n", "", kLineEntry, "ABCDEFGH.ZIP", "twelve\n"},
    {"ABCDEFGHI.ZIP thirteen\n", "", kLineNameTooLong, "", ""},
    {"NOSPACE\n", "", kLineNameAlone, "", ""},
    {" INDENTED.ZIP x\n", "", kLineBeginsWithBlank, "", ""},
    {"\n", "", kLineEmpty, "", ""},
    {"C:\\LISTS\\A.ZIP x\n", "", kLineNamesAPath, "", ""},
    {"", "", kLineEmpty, "", ""},
    {"ABCDEFGHIJKL\n", "", kLineNameAlone, "", ""},
    {"ABCDEFGHIJKLM\n", "", kLineNameTooLong, "", ""},
    {"------------------------------------\n", "", kLineNameTooLong, "", ""},
    // A tab is a blank wherever the rules look for one: after the name,
    // around a designator, and first on a line.
    {"EDITOR.ZIP\tSmall editor\n", "", kLineEntry, "EDITOR.ZIP", "Small editor\n"},
    {"EDITOR.ZIP \t [03]\tSmall editor\n", "", kLineEntry, "EDITOR.ZIP", "[03]\tSmall editor\n"},
    {"EDITOR.ZIP\t[03] Small editor\n", "s", kLineEntry, "EDITOR.ZIP", "Small editor\n"},
    {"GAME.ARJ\t/t\tSpace game\n", "", kLineEntry, "GAME.ARJ", "Space game\n"},
    {"GAME.ARJ\t/t\t\tSpace game\n", "", kLineEntry, "GAME.ARJ", "\tSpace game\n"},
    {"GAME.ARJ\t/t\tSpace game\n", "l", kLineEntry, "GAME.ARJ", "/t\tSpace game\n"},
    {"\tcontinued description\n", "", kLineBeginsWithBlank, "", ""},
    {"ABCDEFGHIJKLM\tthirteen\n", "", kLineNameTooLong, "", ""},
    // Blanks after the name that end inside, at and past the first 16
    // characters, and blanks up to the line end.
    {"ABCDEFGH.ZIP \t \t x\n", "", kLineEntry, "ABCDEFGH.ZIP", "x\n"},
    {"A.ZIP" + std::string(10, ' ') + "x\n", "", kLineEntry, "A.ZIP", "x\n"},
    {"A.ZIP" + std::string(11, ' ') + "x\n", "", kLineEntry, "A.ZIP", "x\n"},
    {"A.ZIP" + std::string(20, '\t') + "x\n", "", kLineEntry, "A.ZIP", "x\n"},
    {"A.ZIP" + std::string(10, ' ') + "\n", "", kLineEntry, "A.ZIP", "\n"},
    {"A.ZIP" + std::string(11, ' ') + "\n", "", kLineEntry, "A.ZIP", "\n"},
    // File managers show long names: with /u they are kept, and a tab ends
    // them as a blank does.
    {"ABCDEFGHI.ZIP thirteen\n", "u", kLineEntry, "ABCDEFGHI.ZIP", "thirteen\n"},
    {"A_VERY_LONG_NAME_INDEED.TEXT   x\n", "u", kLineEntry, "A_VERY_LONG_NAME_INDEED.TEXT", "x\n"},
    {"A_VERY_LONG_NAME_INDEED.TEXT\tx\n", "u", kLineEntry, "A_VERY_LONG_NAME_INDEED.TEXT", "x\n"},
    {"LONG_NAME_WITH.TAB \t/t\tx\n", "u", kLineEntry, "LONG_NAME_WITH.TAB", "x\n"},
    {"NOSPACE_BUT_LONG_ENOUGH\n", "u", kLineNameAlone, "", ""},
    {"\tINDENTED_LONG_NAME.TEXT x\n", "u", kLineBeginsWithBlank, "", ""},
    // A name no path could hold is none, even with /u.
    {std::string(79, 'N') + " x\n", "u", kLineEntry, std::string(79, 'N'), "x\n"},
    {std::string(79, 'N') + "\tx\n", "u", kLineEntry, std::string(79, 'N'), "x\n"},
    {std::string(79, 'N') + "\n", "u", kLineNameAlone, "", ""},
    {std::string(80, 'N') + " x\n", "u", kLineNameTooLong, "", ""},
    {std::string(80, 'N') + "\n", "u", kLineNameTooLong, "", ""},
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
    ASSERT_EQ(c.verdict, parseListLine(line, settings, &entry));
    if (c.verdict != kLineEntry)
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
