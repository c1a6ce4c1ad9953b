#include "platform/directory_search-dos.h"

#include "platform/dos_calls-dos.h"

namespace {

// The record of these searches: whatever the rest of the program keeps in
// the disk transfer area stays.
unsigned char g_record[43];

// A search call, 4Eh with the pattern at DS:DX or 4Fh; carry set on
// failure, with the error in AX.
bool search(unsigned short function, const char* pattern, unsigned short* error) {
  countDosCall(function);
  bool failed;
  unsigned short ax = function;
  unsigned short cx = 0x16;  // hidden, system and directories too
  unsigned short dx = static_cast<unsigned short>(reinterpret_cast<unsigned long>(pattern));
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax), "+c"(cx), "+d"(dx) : : "memory");
  *error = ax;
  return !failed;
}

// The disk transfer area (2Fh gives it in ES:BX, 1Ah sets it from DS:DX).
void getTransferArea(unsigned short* segment, unsigned short* offset) {
  countDosCall(0x2F00);
  unsigned short ax = 0x2F00;
  unsigned short bx = 0;
  unsigned short es = 0;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %[es]\n\t"
      "popw %%es"
      : "+a"(ax), "+b"(bx), [es] "=r"(es)
      :
      : "memory");
  *segment = es;
  *offset = bx;
}

void setTransferArea(unsigned short segment, unsigned short offset) {
  countDosCall(0x1A00);
  unsigned short ax = 0x1A00;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w[segment], %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "+a"(ax), "+d"(offset)
      : [segment] "r"(segment)
      : "memory");
}

unsigned short dataSegment() {
  unsigned short ds;
  asm("movw %%ds, %0" : "=r"(ds));
  return ds;
}

}  // namespace

unsigned short searchDirectory(const char* pattern, SearchStep step, void* context) {
  unsigned short oldSegment, oldOffset;
  getTransferArea(&oldSegment, &oldOffset);
  setTransferArea(dataSegment(),
                  static_cast<unsigned short>(reinterpret_cast<unsigned long>(g_record)));
  unsigned short error;
  bool found = search(0x4E00, pattern, &error);
  while (found) {
    if (!step(g_record, context)) {
      error = 0;
      break;
    }
    found = search(0x4F00, nullptr, &error);
  }
  setTransferArea(oldSegment, oldOffset);
  return error;
}
