#include <stdint.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/host.h"
#include "platform/platform.h"

namespace {

#if defined(BLURBIT_MSDOS) || defined(BLURBIT_DOS_SIZES)
// On MS-DOS the buffers share one 64 KiB data segment with the rest of the
// program's data (the area table and /k's old DESCRIPT.ION are in the far
// room): 12 KiB blocks for a list and a DESCRIPT.ION, few enough int 21h
// calls that a run goes at the speed of a copy.  Standard output has a
// small buffer of its own.  (The sanitizers' build of the tests takes
// these sizes and this way of finding line ends too: BLURBIT_DOS_SIZES.)
const int kReadSize = 12 * 1024;
const int kBufferSize = 12 * 1024;
const int kStandardOutputSize = 512;
#else
// A list is read in large blocks: fewer calls to the host, and fewer
// blocks whose end a line crosses.  What is written goes out in smaller
// ones, which is also what a console shows at a time.
const int kReadSize = 256 * 1024;
const int kBufferSize = 64 * 1024;
const int kStandardOutputSize = kBufferSize;
// The line ends of a block read are found in one scan of it, 16 bytes a
// step with SSE2, and kept as one bit for each byte: set where it is a CR
// or an LF.  On MS-DOS a repne scasb finds each line end where it is.
#define BLURBIT_LINE_MARKS 1
const int kMarkWords = (kReadSize + 63) / 64;
#endif
const char kCtrlZ = 0x1A;
const int kStreamBufferSize = kReadSize > kBufferSize ? kReadSize : kBufferSize;

}  // namespace

struct TextStream {
  bool inUse;
  bool writing;
  bool isStandardOutput;
  int handle;
  bool atEnd;        // a read found no more data
  bool failed;       // a read or write failed
  bool dataEnded;    // the host has no more bytes for us, or Ctrl-Z was seen
  bool crLf;         // a line feed is written as CR LF
  long pos;
  long len;
  long size;         // of `buffer`: what a write may fill
  char* buffer;      // one of the blocks below
#if defined(BLURBIT_LINE_MARKS)
  // Where the block read holds a CR or an LF, found in one scan of the
  // whole block when it is read, so that a line's end costs no scan of its
  // own.  Bytes that an odd line moves down (a stray CR dropped) lie
  // before `pos` afterwards and are never looked up again.
  uint64_t lineMarks[kMarkWords];
#endif
  // A line that crosses the buffer's end is gathered here.
  char lineCopy[kLineSpanMost + 1];
};

namespace {

// One list and one DESCRIPT.ION are open at a time; a third is spare.
const int kStreams = 3;
TextStream g_streams[kStreams];
char g_blocks[kStreams][kStreamBufferSize];
TextStream g_standardOutput;
char g_standardOutputBlock[kStandardOutputSize];
bool g_standardOutputReady = false;

TextStream* freeStream() {
  for (int i = 0; i < kStreams; ++i)
    if (!g_streams[i].inUse) {
      g_streams[i].buffer = g_blocks[i];
      g_streams[i].size = kBufferSize;
      return &g_streams[i];
    }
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
  s->crLf = true;
  s->pos = 0;
  s->len = 0;
}

#if defined(BLURBIT_LINE_MARKS)
// Sets the bits of lineMarks for the CRs and LFs of the block; the bits
// past its end stay clear.
void markLineEnds(TextStream* s) {
  const long words = (s->len + 63) / 64;
  long w = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; w < s->len / 64; ++w) {
    const char* at = s->buffer + w * 64;
    uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
      __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
      unsigned found = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr))));
      bits |= static_cast<uint64_t>(found) << (16 * part);
    }
    s->lineMarks[w] = bits;
  }
#endif
  // The portable path, and the last part of a block.
  for (; w < words; ++w) {
    const char* at = s->buffer + w * 64;
    long count = s->len - w * 64 < 64 ? s->len - w * 64 : 64;
    uint64_t bits = 0;
    for (long i = 0; i < count; ++i)
      if (at[i] == '\n' || at[i] == '\r')
        bits |= static_cast<uint64_t>(1) << i;
    s->lineMarks[w] = bits;
  }
}

int lowestBit(uint64_t bits) {
#if defined(__GNUC__)
  return __builtin_ctzll(bits);
#else
  int n = 0;
  while (!(bits & 1)) {
    bits >>= 1;
    ++n;
  }
  return n;
#endif
}

// The first CR or LF of the block at or after `from`, or -1.
inline long nextLineMark(const TextStream* s, long from) {
  const long words = (s->len + 63) / 64;
  long w = from / 64;
  if (w >= words)
    return -1;
  uint64_t bits = s->lineMarks[w] & (~static_cast<uint64_t>(0) << (from % 64));
  while (!bits) {
    if (++w >= words)
      return -1;
    bits = s->lineMarks[w];
  }
  return w * 64 + lowestBit(bits);
}

#endif  // BLURBIT_LINE_MARKS

// Reads the next block from the host, cut at Ctrl-Z.
// False when there is nothing more to give (end, Ctrl-Z, or error).
bool fill(TextStream* s) {
  while (!s->dataEnded) {
    long got = currentHost()->readHandle(s->handle, s->buffer, kReadSize);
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
    // Carriage returns stay in the buffer: readLineSpan() drops them where
    // it finds the line end.
    s->pos = 0;
    s->len = got;
    if (got > 0) {
#if defined(BLURBIT_LINE_MARKS)
      markLineEnds(s);
#endif
      return true;
    }
  }
  return false;
}

// The first byte in [p, end) that is `a` or `b`, or nullptr.  Reading looks
// for CR or LF and writing for LF: both run over every byte of a list, whose
// lines are some 60 characters, so this goes 16 bytes a step where the
// processor has SSE2, else 8.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline const char* findEither(const char* p, const char* end, char a, char b) {
#if defined(BLURBIT_MSDOS)
  // repne scasb: one instruction over the whole stretch.
  if (a == b)
    return static_cast<const char*>(memchr(p, a, static_cast<size_t>(end - p)));
#endif
#if defined(__SSE2__)
  if (end - p >= 16) {
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    auto hits = [&](const char* at) {
      __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      return _mm_movemask_epi8(
          _mm_or_si128(_mm_cmpeq_epi8(block, va), _mm_cmpeq_epi8(block, vb)));
    };
    // Two blocks a step while they fit.
    for (; end - p >= 32; p += 32) {
      int low = hits(p);
      int high = hits(p + 16);
      if (low | high)
        return low ? p + __builtin_ctz(static_cast<unsigned>(low))
                   : p + 16 + __builtin_ctz(static_cast<unsigned>(high));
    }
    // Then the final 16 bytes, overlapping bytes already found clear.
    if (p < end) {
      const char* last = end - 16;
      if (end - p > 16) {
        if (int mask = hits(p))
          return p + __builtin_ctz(static_cast<unsigned>(mask));
      }
      if (int mask = hits(last))
        return last + __builtin_ctz(static_cast<unsigned>(mask));
    }
    return nullptr;
  }
#elif !defined(BLURBIT_MSDOS)
  const uint64_t kOnes = 0x0101010101010101ull;
  const uint64_t kHighs = 0x8080808080808080ull;
  while (end - p >= 8) {
    uint64_t word;
    memcpy(&word, p, 8);
    uint64_t xa = word ^ (kOnes * static_cast<unsigned char>(a));
    uint64_t xb = word ^ (kOnes * static_cast<unsigned char>(b));
    if ((((xa - kOnes) & ~xa) | ((xb - kOnes) & ~xb)) & kHighs)
      break;
    p += 8;
  }
#endif
  for (; p < end; ++p)
    if (*p == a || *p == b)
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
    long room = s->size - s->len;
    if (room == 0) {
      flushBuffer(s);
      room = s->size;
    }
    long take = count < room ? count : room;
    memcpy(s->buffer + s->len, data, take);
    s->len += take;
    data += take;
    count -= take;
  }
}

void putTranslated(TextStream* s, const char* data, long count) {
  if (!s->crLf) {
    putRaw(s, data, count);
    return;
  }
  while (count > 0) {
    const char* lf = findEither(data, data + count, '\n', '\n');
    long plain = lf ? lf - data : count;
    if (plain + 2 <= s->size - s->len) {  // the usual case: it fits
      memcpy(s->buffer + s->len, data, plain);
      s->len += plain;
      if (!lf)
        return;
      s->buffer[s->len] = '\r';
      s->buffer[s->len + 1] = '\n';
      s->len += 2;
    } else {
      putRaw(s, data, plain);
      if (!lf)
        return;
      putRaw(s, "\r\n", 2);
    }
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

namespace {

// Drops the carriage returns in [p, end), moving what follows them down.
// Returns the new end.
char* dropCarriageReturns(char* p, char* end) {
  char* out = static_cast<char*>(memchr(p, '\r', end - p));
  if (!out)
    return end;
  for (const char* in = out; in < end; ++in)
    if (*in != '\r')
      *out++ = *in;
  return out;
}

// Gives the `kept` characters at `start`, cut to `most`, and a line feed
// right after them: over the CR or the LF that ended them, or over the part
// that is cut.
void giveInPlace(char* start, long kept, int most, TextSpan* line) {
  if (kept > most)
    kept = most;
  start[kept] = '\n';
  line->data = start;
  line->length = static_cast<int>(kept) + 1;
}

}  // namespace

bool readLineSpan(TextStream* s, int most, TextSpan* line) {
  if (most > kLineSpanMost)
    most = kLineSpanMost;
  // Characters gathered in lineCopy; -1 while the line lies in one buffer.
  int copied = -1;
  for (;;) {
    if (s->failed)
      return false;
    if (s->pos == s->len && !fill(s)) {
      if (s->failed)
        return false;
      s->atEnd = true;
      if (copied <= 0)
        return false;
      line->data = s->lineCopy;
      line->length = copied;
      return true;
    }
    char* start = s->buffer + s->pos;
    char* end = s->buffer + s->len;
    if (copied < 0) {
      // The usual line lies whole in the buffer and ends in LF or CR LF,
      // with no other CR: it is given in place.
#if defined(BLURBIT_LINE_MARKS)
      // The block's marks give its end.
      long mark = nextLineMark(s, s->pos);
      char* hit = mark < 0 ? nullptr : s->buffer + mark;
      if (hit && (*hit == '\n' || (hit + 1 < end && hit[1] == '\n'))) {
        s->pos = (hit + (*hit == '\n' ? 1 : 2)) - s->buffer;
        giveInPlace(start, hit - start, most, line);
        return true;
      }
#else
      // One search for the LF, one for a CR before it.
      char* lf = static_cast<char*>(memchr(start, '\n', static_cast<size_t>(end - start)));
      if (lf) {
        char* body = lf > start && lf[-1] == '\r' ? lf - 1 : lf;
        if (!memchr(start, '\r', static_cast<size_t>(body - start))) {
          s->pos = lf + 1 - s->buffer;
          giveInPlace(start, body - start, most, line);
          return true;
        }
      }
#endif
    }
    char* lf = const_cast<char*>(findEither(start, end, '\n', '\n'));
    s->pos = (lf ? lf + 1 : end) - s->buffer;
    long kept = dropCarriageReturns(start, lf ? lf : end) - start;
    if (lf && copied < 0) {
      // A stray CR: the line was moved down over it, still in place.
      giveInPlace(start, kept, most, line);
      return true;
    }
    if (copied < 0)
      copied = 0;
    long take = kept < most - copied ? kept : most - copied;
    memcpy(s->lineCopy + copied, start, take);
    copied += static_cast<int>(take);
    if (lf) {
      s->lineCopy[copied++] = '\n';
      line->data = s->lineCopy;
      line->length = copied;
      return true;
    }
  }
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
  putTranslated(s, text, static_cast<long>(strlen(text)));
  afterCall(s);
}

void writePadded(TextStream* s, const char* text, int width) {
  long length = static_cast<long>(strlen(text));
  putTranslated(s, text, length);
  if (width > length)
    padTo(s, width - length);
  afterCall(s);
}

void writeJoined(TextStream* s, TextSpan first, char between, TextSpan second) {
  // The usual DESCRIPT.ION line: room in the buffer.  It holds no line feed
  // but the one that may end `second`, and is copied in with its CR LF at
  // once.
  int body = second.length;
  bool lineEnd = body > 0 && second.data[body - 1] == '\n';
  if (lineEnd)
    --body;
  if (first.length + 1 + body + 2 <= s->size - s->len && between != '\n') {
    char* out = s->buffer + s->len;
    memcpy(out, first.data, first.length);
    out += first.length;
    *out++ = between;
    memcpy(out, second.data, body);
    out += body;
    if (lineEnd) {
      if (s->crLf)
        *out++ = '\r';
      *out++ = '\n';
    }
    s->len = out - s->buffer;
  } else {
    putTranslated(s, first.data, first.length);
    putTranslated(s, &between, 1);
    putTranslated(s, second.data, second.length);
  }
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
  int result = kTextClosed;
  if (s->writing) {
    flushBuffer(s);
    int finished = host->finishReplacement(s->handle, !s->failed);
    if (s->failed || finished == kReplaceNotWritten)
      result = kTextNotWritten;
    else if (finished == kReplaceNotPlaced)
      result = kTextNotPlaced;
#if !defined(BLURBIT_MSDOS)
    else if (finished == kReplaceOldChanged)
      result = kTextOldChanged;
    else if (finished == kReplaceWaiting)
      result = kTextWaiting;
#endif
    else if (finished != kReplaceDone)
      result = kTextNotWritten;
  } else if (host->closeHandle(s->handle) != 0) {
    result = kTextNotWritten;
  }
  s->inUse = false;
  return result;
}

int hideText(TextStream* s) {
  if (!s->writing || s->isStandardOutput)
    return kTextHideFailed;
  int answer = currentHost()->hideReplacement(s->handle);
  return answer == kHidden ? kTextHidden : answer == kHideByPath ? kTextHideByPath
                                                                 : kTextHideFailed;
}

void abandonText(TextStream* s) {
  Host* host = currentHost();
  if (s->writing)
    host->finishReplacement(s->handle, false);
  else
    host->closeHandle(s->handle);
  s->len = 0;
  s->inUse = false;
}

TextStream* standardOutput() {
  if (!g_standardOutputReady) {
    g_standardOutput.buffer = g_standardOutputBlock;
    g_standardOutput.size = kStandardOutputSize;
    resetStream(&g_standardOutput, -1, true);
    g_standardOutput.isStandardOutput = true;
    g_standardOutputReady = true;
  }
  // Asked each time: a test may put in a host of another system.
  g_standardOutput.crLf = currentHost()->consoleLineEndIsCrLf();
  return &g_standardOutput;
}

void closeAllText() {
  for (int i = 0; i < kStreams; ++i)
    if (g_streams[i].inUse)
      closeText(&g_streams[i]);
  flushBuffer(standardOutput());
}

bool textIsTrusted(TextStream* s, const char* path) {
  return currentHost()->handleIsTrusted(s->handle, path);
}

#if !defined(BLURBIT_MSDOS)
void letTextWait(bool allow) {
  currentHost()->letReplacementsWait(allow);
}

bool waitingTextFull() {
  return currentHost()->replacementsBatchFull();
}

void settleWaitingText() {
  currentHost()->settleReplacements();
}

int settledText(int number) {
  int finished = currentHost()->settledReplacement(number);
  return finished == kReplaceDone         ? kTextClosed
         : finished == kReplaceNotPlaced  ? kTextNotPlaced
         : finished == kReplaceOldChanged ? kTextOldChanged
                                          : kTextNotWritten;
}

void startWaitingText() {
  currentHost()->startReplacementBatch();
}
#endif
