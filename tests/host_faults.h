// Faults a test host can be told to show, shared by the in-memory host and
// the host that forwards to the real disk: writes that fail after a number
// of bytes, reads that fail or deliver short blocks, and failing
// replacement, hiding, size queries and seeks.
#ifndef BLURBIT_TESTS_HOST_FAULTS_H_
#define BLURBIT_TESTS_HOST_FAULTS_H_

/// All off at first.  A limit below 0 is no limit.
struct HostFaults {
  long writeLimit = -1;          // bytes writes accept in all; then -1
  long readLimit = -1;           // bytes reads give in all; then -1
  long readChunk = -1;           // most bytes one read gives
  bool failReplacement = false;  // openReplacement gives -1
  bool failFinish = false;       // finishReplacement(keep) fails, keeps old
  bool failPlace = false;        // the same, after the new file was written whole
  bool failHidden = false;       // setHidden fails
  bool failSize = false;         // fileSize fails
  bool failSeek = false;         // seekHandle fails

  long written = 0;  // bytes the writes accepted so far
  long read = 0;     // bytes the reads gave so far

  /// The most bytes a read of `count` may give now, or -1 when it fails.
  long readable(long count) const {
    if (readChunk > 0 && count > readChunk)
      count = readChunk;
    if (readLimit >= 0) {
      if (read >= readLimit)
        return -1;
      if (count > readLimit - read)
        count = readLimit - read;
    }
    return count;
  }
  /// False when a write of `count` bytes fails.
  bool writable(long count) const { return writeLimit < 0 || written + count <= writeLimit; }
};

#endif  // BLURBIT_TESTS_HOST_FAULTS_H_
