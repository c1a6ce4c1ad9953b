// The string functions the program uses, for the MS-DOS build, which has no
// C library: they are defined in src/platform/string-dos.cc, memchr, memcpy
// and memset also in line below.
#ifndef BLURBIT_PLATFORM_INCLUDE_DOS_STRING_H_
#define BLURBIT_PLATFORM_INCLUDE_DOS_STRING_H_

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* memcpy(void* to, const void* from, size_t count);
void* memmove(void* to, const void* from, size_t count);
void* memset(void* to, int value, size_t count);
int memcmp(const void* a, const void* b, size_t count);
void* memchr(const void* from, int value, size_t count);
size_t strlen(const char* text);
char* strcpy(char* to, const char* from);
char* strcat(char* to, const char* from);
char* strchr(const char* text, int c);
char* strrchr(const char* text, int c);
int strcmp(const char* a, const char* b);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
// memchr, memcpy and memset in line: the per-line loops call them several
// times a line (memset clears each name that the existence test looks up,
// and each old entry of /k), and a call with its 32-bit pushes costs about
// as much as the search of a short line.  string-dos.cc stands behind every
// other use (a pointer to them, a struct copy).  Under DOSBox a step of a
// string instruction costs about the same whatever its width: the copy
// here moves four bytes a step; the fill, of a few bytes each time, one.
inline void* blurbitInlineMemchr(const void* from, int value, size_t count) {
  if (count == 0)
    return nullptr;
  const char* p = static_cast<const char*>(from);
  bool found;
  __asm__ volatile("cld\n\trepne scasb"
                   : "=@ccz"(found), "+D"(p), "+c"(count)
                   : "a"(value)
                   : "memory");
  return found ? const_cast<char*>(p - 1) : nullptr;
}

inline void* blurbitInlineMemcpy(void* to, const void* from, size_t count) {
  void* d = to;
  size_t left = count & 3;
  count >>= 2;
  __asm__ volatile("cld\n\trep movsl\n\tmovl %[left], %%ecx\n\trep movsb"
                   : "+D"(d), "+S"(from), "+c"(count)
                   : [left] "r"(left)
                   : "memory", "cc");
  return to;
}

inline void* blurbitInlineMemset(void* to, int value, size_t count) {
  void* d = to;
  __asm__ volatile("cld\n\trep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
  return to;
}

// string-dos.cc defines the functions themselves, and undoes these.
#define memchr(from, value, count) blurbitInlineMemchr((from), (value), (count))
#define memcpy(to, from, count) blurbitInlineMemcpy((to), (from), (count))
#define memset(to, value, count) blurbitInlineMemset((to), (value), (count))
#endif

#endif  // BLURBIT_PLATFORM_INCLUDE_DOS_STRING_H_
