// Buffered text streams with MS-DOS line ends, the same on every host.
//
// Reading drops every carriage return and treats the first Ctrl-Z as the end
// of the data.  Writing turns each line feed into CR LF and adds nothing at
// the close.  Standard output is such a stream too.
#ifndef BLURBIT_PLATFORM_TEXT_STREAM_H_
#define BLURBIT_PLATFORM_TEXT_STREAM_H_

struct TextStream;

/// "r": an existing regular file.  "w": a fresh file at `path`, built beside
/// the old one and put in its place by closeText() only if every write
/// succeeded, so that a failed run never loses the old file.  "w" fails on a
/// read-only file.  nullptr on failure.
TextStream* openText(const char* path, const char* mode);

/// Reads at most n - 1 characters, up to and including the line feed, and
/// terminates them.  A last line without a line feed is given too.  Returns
/// the count of characters stored; 0 means no line (at the end of the data
/// the buffer is untouched; after a read error its contents are undefined).
int readLine(TextStream* stream, char* buffer, int n);
/// True once a read found no more data (not when the last character is
/// taken).  Stays false after a read error.
bool textAtEnd(TextStream* stream);
/// True once a read or a write failed; it lasts.
bool textFailed(TextStream* stream);

void writeText(TextStream* stream, const char* text);
void writeChar(TextStream* stream, char c);
/// Writes `count` characters, terminators included if there are any.
void writeBytes(TextStream* stream, const char* data, int count);

/// Writes out the buffer.  0 when everything written so far has succeeded.
int flushText(TextStream* stream);
/// Flushes and closes.  For "w", 0 means the new file is in place.
int closeText(TextStream* stream);
/// Closes without keeping anything: for "w" the new file is thrown away and
/// the old one stays as it was.
void abandonText(TextStream* stream);

/// The program's standard output.
TextStream* standardOutput();
/// The width of the next string written to standard output.
void setFieldWidth(int width);
/// From now on, a string shorter than the field width is followed by the
/// filling spaces instead of preceded by them.
void setLeftAdjust();

/// Flushes standard output and closes every open stream.
void closeAllText();

#endif  // BLURBIT_PLATFORM_TEXT_STREAM_H_
