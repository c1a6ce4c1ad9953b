#include "text_stream.h"

#include <stdint.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host.h"

namespace {

const int kBufferSize = 64 * 1024;
const char kCtrlZ = 0x1A;

}  // namespace

struct TextStream {
  bool inUse;
  bool writing;
  bool isStandardOutput;
  int handle;
  bool atEnd;        // a read found no more data
  bool failed;       // a read or write failed
  bool dataEnded;    // the host has no more bytes for us, or Ctrl-Z was seen
  int fieldWidth;
  bool leftAdjust;
  long pos;
  long len;
  char buffer[kBufferSize];
};

namespace {

// One list and one DESCRIPT.ION are open at a time; a third is spare.
const int kStreams = 3;
TextStream g_streams[kStreams];
TextStream g_standardOutput;
bool g_standardOutputReady = false;

TextStream* freeStream() {
  for (int i = 0; i < kStreams; ++i)
    if (!g_streams[i].inUse)
      return &g_streams[i];
  return nullptr;
}

void resetStream(TextStream* s, int handle, bool writing) {
  s->inUse = true;
  s->writing = writing;
  s->isStandardOutput = false;
  s->handle = handle;
  s->atEnd = false;
  s->failed = false;
  s->dataEnded = false;
  s->fieldWidth = 0;
  s->leftAdjust = false;
  s->pos = 0;
  s->len = 0;
}

// Reads the next block from the host, cut at Ctrl-Z.
// False when there is nothing more to give (end, Ctrl-Z, or error).
bool fill(TextStream* s) {
  while (!s->dataEnded) {
    long got = currentHost()->readHandle(s->handle, s->buffer, kBufferSize);
    if (got < 0) {
      s->failed = true;
      s->dataEnded = true;
      return false;
    }
    if (got == 0) {
      s->dataEnded = true;
      return false;
    }
    const char* z = static_cast<const char*>(memchr(s->buffer, kCtrlZ, got));
    if (z) {
      got = z - s->buffer;
      s->dataEnded = true;
    }
    // Carriage returns stay in the buffer: readLine() drops them as it
    // copies, in the same pass that looks for the line end.
    s->pos = 0;
    s->len = got;
    if (got > 0)
      return true;
  }
  return false;
}

// The first line feed or carriage return in [p, end), or nullptr.  A list
// line is some 60 characters ending in CR LF, so this runs over every byte
// read: 16 bytes at a time where the processor has SSE2, else 8.
const char* findLineBreak(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    int mask = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr)));
    if (mask)
      return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#else
  const uint64_t kOnes = 0x0101010101010101ull;
  const uint64_t kHighs = 0x8080808080808080ull;
  while (end - p >= 8) {
    uint64_t word;
    memcpy(&word, p, 8);
    uint64_t lf = word ^ (kOnes * '\n');
    uint64_t cr = word ^ (kOnes * '\r');
    if ((((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHighs)
      break;
    p += 8;
  }
#endif
  for (; p < end; ++p)
    if (*p == '\n' || *p == '\r')
      return p;
  return nullptr;
}

void flushBuffer(TextStream* s) {
  if (s->len > 0 && !s->failed) {
    Host* host = currentHost();
    long wrote = s->isStandardOutput
                     ? host->writeStandardOutput(s->buffer, s->len)
                     : host->writeHandle(s->handle, s->buffer, s->len);
    if (wrote != s->len)
      s->failed = true;
  }
  s->len = 0;
}

void putRaw(TextStream* s, const char* data, long count) {
  while (count > 0) {
    long room = kBufferSize - s->len;
    if (room == 0) {
      flushBuffer(s);
      room = kBufferSize;
    }
    long take = count < room ? count : room;
    memcpy(s->buffer + s->len, data, take);
    s->len += take;
    data += take;
    count -= take;
  }
}

void putTranslated(TextStream* s, const char* data, long count) {
  while (count > 0) {
    const char* lf = static_cast<const char*>(memchr(data, '\n', count));
    long plain = lf ? lf - data : count;
    putRaw(s, data, plain);
    if (!lf)
      return;
    putRaw(s, "\r\n", 2);
    data += plain + 1;
    count -= plain + 1;
  }
}

void padTo(TextStream* s, long width) {
  static const char kSpaces[] = "                ";
  while (width > 0) {
    long take = width < 16 ? width : 16;
    putRaw(s, kSpaces, take);
    width -= take;
  }
}

// A console shows each call at once; files and pipes are written in blocks.
void afterCall(TextStream* s) {
  if (s->isStandardOutput && currentHost()->standardOutputIsConsole())
    flushBuffer(s);
}

}  // namespace

TextStream* openText(const char* path, const char* mode) {
  TextStream* s = freeStream();
  if (!s)
    return nullptr;
  Host* host = currentHost();
  if (mode[0] == 'w') {
    int handle = host->openReplacement(path);
    if (handle < 0)
      return nullptr;
    resetStream(s, handle, true);
    return s;
  }
  int handle = host->openForReading(path);
  if (handle < 0)
    return nullptr;
  // A directory or a device is no list: reading one fails or never ends.
  if (!host->handleIsFile(handle)) {
    host->closeHandle(handle);
    return nullptr;
  }
  resetStream(s, handle, false);
  return s;
}

int readLine(TextStream* s, char* buffer, int n) {
  if (s->failed || n < 2)
    return 0;
  int got = 0;
  int most = n - 1;
  while (got < most) {
    if (s->pos == s->len && !fill(s)) {
      if (!s->failed)
        s->atEnd = true;
      break;
    }
    // Carriage returns are dropped and not counted.
    long avail = s->len - s->pos;
    long take = most - got < avail ? most - got : avail;
    const char* start = s->buffer + s->pos;
    const char* hit = findLineBreak(start, start + take);
    long plain = hit ? hit - start : take;
    memcpy(buffer + got, start, plain);
    got += static_cast<int>(plain);
    s->pos += plain;
    if (!hit)
      continue;
    s->pos += 1;
    // CR LF, the usual end, is taken in one step.  The CR was not counted,
    // so the line feed still has room.
    if (*hit == '\r' && (s->pos == s->len || s->buffer[s->pos] != '\n'))
      continue;
    if (*hit == '\r')
      s->pos += 1;
    buffer[got++] = '\n';
    break;
  }
  if (s->failed || got == 0)
    return 0;
  buffer[got] = '\0';
  return got;
}

bool textAtEnd(TextStream* s) {
  return s->atEnd;
}

bool textFailed(TextStream* s) {
  return s->failed;
}

void writeBytes(TextStream* s, const char* data, int count) {
  putTranslated(s, data, count);
  afterCall(s);
}

void writeText(TextStream* s, const char* text) {
  long length = static_cast<long>(strlen(text));
  long fill = s->fieldWidth - length;
  s->fieldWidth = 0;
  if (fill > 0 && !s->leftAdjust)
    padTo(s, fill);
  putTranslated(s, text, length);
  if (fill > 0 && s->leftAdjust)
    padTo(s, fill);
  afterCall(s);
}

void writeChar(TextStream* s, char c) {
  putTranslated(s, &c, 1);
  afterCall(s);
}

int flushText(TextStream* s) {
  if (s->writing)
    flushBuffer(s);
  return s->failed ? 1 : 0;
}

int closeText(TextStream* s) {
  Host* host = currentHost();
  int result;
  if (s->writing) {
    flushBuffer(s);
    result = host->finishReplacement(s->handle, !s->failed) != 0 || s->failed;
  } else {
    result = host->closeHandle(s->handle) != 0;
  }
  s->inUse = false;
  return result;
}

TextStream* standardOutput() {
  if (!g_standardOutputReady) {
    resetStream(&g_standardOutput, -1, true);
    g_standardOutput.isStandardOutput = true;
    g_standardOutputReady = true;
  }
  return &g_standardOutput;
}

void setFieldWidth(int width) {
  standardOutput()->fieldWidth = width;
}

void setLeftAdjust() {
  standardOutput()->leftAdjust = true;
}

void closeAllText() {
  for (int i = 0; i < kStreams; ++i)
    if (g_streams[i].inUse)
      closeText(&g_streams[i]);
  flushBuffer(standardOutput());
}
