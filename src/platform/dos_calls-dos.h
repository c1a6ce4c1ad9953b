// The MS-DOS host's int 21h call, and the count of those calls, kept only
// in the test build that counts them (blurbit_count.exe, built with
// BLURBIT_COUNT_DOS_CALLS): it shows how many calls a run makes, for the
// benchmarks.  Elsewhere counting is nothing.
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

/// The registers that int 21h takes and gives.  SI and DI go in calls of
/// their own: the compiler can't give up all six registers at once.
struct Dos {
  unsigned short ax, bx, cx, dx;
};

/// Calls int 21h with `r`, which takes what DOS gives back: true when DOS
/// reports success (carry clear).
inline bool call(Dos& r) {
  countDosCall(r.ax);
  bool failed;
  asm volatile("int $0x21"
               : "=@ccc"(failed), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
               :
               : "memory");
  return !failed;
}

#endif  // BLURBIT_PLATFORM_DOS_CALLS_DOS_H_
