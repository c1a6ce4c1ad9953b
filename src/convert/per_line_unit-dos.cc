// The MS-DOS build's per-line path as one unit: the list's reading, the
// line rule and the writing of DESCRIPT.ION.  The DOS toolchain has no
// link-time optimisation, and a call with its 32-bit pushes costs about as
// much as the work on a short line; compiled together, the loop of a plain
// run inlines them, as the Linux build's link-time optimisation does
// (about a tenth of a /n run under DOSBox).
//
// What runs once an area or a list around that loop (finding whether a
// list was read, opening it and the new DESCRIPT.ION, the group's steps)
// is built for size all the same: the declarations here say so before the
// definitions come.
#include "convert/convert.h"
#include "convert/old_descriptions.h"
#include "platform/platform.h"

namespace {
struct DescriptionFile;
struct ListColumns;
__attribute__((minsize)) bool listAlreadyRead(const AreaGroup& group, int16_t index);
__attribute__((minsize)) TextStream* openList(const AreaEntry& area, const RunSettings& settings,
                                              ListColumns* columns, AreaOutcome* outcome);
__attribute__((minsize)) TextStream* openAreaOutput(const AreaEntry& area,
                                                    const DescriptionFile& file,
                                                    const RunSettings& settings, TextStream* list,
                                                    bool archivesAlone, OldDescriptions** old,
                                                    AreaResult* result);
__attribute__((minsize)) void reportFile(const char* problem, const char* path,
                                         const char* after);
struct AreaWriter;
// An entry written under /k, /u, /m or /a (not the plain loop's).
__attribute__((minsize)) void writeEntry(AreaWriter* writer, OldDescriptions* old,
                                         const AreaEntry& area, const RunSettings& settings,
                                         const LineEntry& entry, TextSpan diskName,
                                         bool convertName, AreaResult* result);
// Why a list could not be opened: said once an area.
__attribute__((minsize)) AreaOutcome whyNoList(const AreaEntry& area);
}  // namespace
__attribute__((minsize)) AreaResult convertGroup(const AreaGroup& group,
                                                 const RunSettings& settings, bool firstArea);
// So is what opens, closes and hides a file, and what only reports.
__attribute__((minsize)) TextStream* openText(const char* path, const char* mode);
__attribute__((minsize)) void closeAllText();
__attribute__((minsize)) int flushText(TextStream* s);
__attribute__((minsize)) TextStream* standardOutput();
__attribute__((minsize)) void writePadded(TextStream* s, const char* text, int width);
__attribute__((minsize)) int hideFile(const char* path);
__attribute__((minsize)) void reportHidingFailed();
__attribute__((minsize)) bool directoryText(const char* path, char* directory);
__attribute__((minsize)) bool directoryExists(const char* path);

// The usual DESCRIPT.ION line is written in the plain loop itself; the
// other loops call the one copy of it in writeDescriptionLine.
__attribute__((always_inline)) inline void writeJoined(TextStream* s, TextSpan first,
                                                       char between, TextSpan second);
__attribute__((noinline, minsize)) void writeDescriptionLine(TextStream* output,
                                                            const LineEntry& entry);

#include "platform/text_stream.cc"
#include "convert/line_rule.cc"
#include "convert/convert.cc"
