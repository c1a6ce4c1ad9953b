// The count of int 21h calls, kept only in the test build that counts them
// (blurbit_count.exe, built with BLURBIT_COUNT_DOS_CALLS): it shows how
// many calls a run makes, for the benchmarks.  Elsewhere counting is
// nothing.
#ifndef BLURBIT_PLATFORM_DOS_CALLS_DOS_H_
#define BLURBIT_PLATFORM_DOS_CALLS_DOS_H_

#if defined(BLURBIT_COUNT_DOS_CALLS)
/// The calls made, by function (AH).
extern unsigned long g_dosCalls[256];
inline void countDosCall(unsigned short ax) {
  ++g_dosCalls[ax >> 8];
}
#else
inline void countDosCall(unsigned short) {}
#endif

#endif  // BLURBIT_PLATFORM_DOS_CALLS_DOS_H_
