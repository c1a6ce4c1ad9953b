// The string functions the program uses, for the MS-DOS build, which has no
// C library: they are defined in src/platform/string-dos.cc.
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

#endif  // BLURBIT_PLATFORM_INCLUDE_DOS_STRING_H_
