// The MS-DOS build's per-line path as one unit: the list's reading, the
// line rule and the writing of DESCRIPT.ION.  The DOS toolchain has no
// link-time optimisation, and a call with its 32-bit pushes costs about as
// much as the work on a short line; compiled together, the loop of a plain
// run inlines them, as the Linux build's link-time optimisation does
// (about a tenth of a /n run under DOSBox).
#include "platform/text_stream.cc"
#include "convert/line_rule.cc"
#include "convert/convert.cc"
