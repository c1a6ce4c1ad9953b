// The string functions of the MS-DOS build.  Every pointer is an offset in
// the one data segment, which DS and ES both hold, so the block moves and
// searches are the processor's own string instructions (rep movsw, rep
// stosw, repne scasb); counts never reach 64 KiB.
// Compiled with -fno-builtin, so that no loop here becomes a call to itself.
#include <string.h>
// The functions themselves, not the forms in line of string.h.
#undef memchr
#undef memcpy
#undef memset

extern "C" {

void* memcpy(void* to, const void* from, size_t count) {
  // Words, then the odd byte: the halving's carry says whether there is one.
  void* d = to;
  asm volatile(
      "cld\n\t"
      "shrl $1, %%ecx\n\t"
      "rep movsw\n\t"
      "adcl %%ecx, %%ecx\n\t"
      "rep movsb"
      : "+D"(d), "+S"(from), "+c"(count)
      :
      : "memory", "cc");
  return to;
}

void* memmove(void* to, const void* from, size_t count) {
  char* d = static_cast<char*>(to);
  const char* s = static_cast<const char*>(from);
  if (d <= s || d >= s + count)
    return memcpy(to, from, count);
  // Overlapping with the source first: copy from the end, backwards.
  d += count - 1;
  s += count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
  return to;
}

void* memset(void* to, int value, size_t count) {
  void* d = to;
  unsigned fill = static_cast<unsigned char>(value) * 0x0101u;
  asm volatile(
      "cld\n\t"
      "shrl $1, %%ecx\n\t"
      "rep stosw\n\t"
      "adcl %%ecx, %%ecx\n\t"
      "rep stosb"
      : "+D"(d), "+c"(count)
      : "a"(fill)
      : "memory", "cc");
  return to;
}

int memcmp(const void* a, const void* b, size_t count) {
  // Four bytes a step with repe cmpsd, then the bytes left (or the four
  // that differ) with repe cmpsb: an unchanged DESCRIPT.ION is compared
  // with the new one this way, every byte of it, and under DOSBox each
  // step costs some cycles whatever its width.  Each stops one past the
  // first difference.
  const unsigned char* p = static_cast<const unsigned char*>(a);
  const unsigned char* q = static_cast<const unsigned char*>(b);
  size_t words = count >> 2;
  bool same = true;
  count &= 3;
  if (words) {
    asm volatile("cld\n\trepe cmpsl" : "=@ccz"(same), "+S"(p), "+D"(q), "+c"(words) : : "memory");
    if (!same) {
      p -= 4;
      q -= 4;
      count = 4;
    }
  }
  if (count)
    asm volatile("cld\n\trepe cmpsb" : "=@ccz"(same), "+S"(p), "+D"(q), "+c"(count) : : "memory");
  if (same)
    return 0;
  return p[-1] < q[-1] ? -1 : 1;
}

void* memchr(const void* from, int value, size_t count) {
  // One repne scasb over the whole stretch: a list's line ends and the
  // Ctrl-Z of every block read are found this way.
  if (count == 0)
    return nullptr;
  const char* p = static_cast<const char*>(from);
  bool found;
  asm volatile(
      "cld\n\t"
      "repne scasb"
      : "=@ccz"(found), "+D"(p), "+c"(count)
      : "a"(value)
      : "memory");
  return found ? const_cast<char*>(p - 1) : nullptr;
}

size_t strlen(const char* text) {
  const char* p = text;
  size_t count = 0xFFFF;
  asm volatile(
      "cld\n\t"
      "repne scasb"
      : "+D"(p), "+c"(count)
      : "a"(0)
      : "memory", "cc");
  return static_cast<size_t>(p - text) - 1;
}

char* strcpy(char* to, const char* from) {
  memcpy(to, from, strlen(from) + 1);
  return to;
}

char* strcat(char* to, const char* from) {
  strcpy(to + strlen(to), from);
  return to;
}

char* strchr(const char* text, int c) {
  char wanted = static_cast<char>(c);
  for (;; ++text) {
    if (*text == wanted)
      return const_cast<char*>(text);
    if (!*text)
      return nullptr;
  }
}

char* strrchr(const char* text, int c) {
  char wanted = static_cast<char>(c);
  const char* last = nullptr;
  for (;; ++text) {
    if (*text == wanted)
      last = text;
    if (!*text)
      return const_cast<char*>(last);
  }
}

int strcmp(const char* a, const char* b) {
  for (; *a == *b; ++a, ++b)
    if (!*a)
      return 0;
  return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
}

}  // extern "C"
