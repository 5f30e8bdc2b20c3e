#pragma once
// A bzip2 decoder of our own for checking released files: the same result
// as the library's decoder, in about half its time. The library's decoder
// turns every output byte through one state machine (block order, run
// lengths and checksum together); here each block is decoded in passes
// (Huffman symbols by table, the block order into a byte array, then the
// runs and the block checksum over whole pieces).
//
// Streams of blocks marked "randomised" (written by very old compressors
// only) are not decoded here: the result says so, and the caller decodes
// them with the library.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct TBZip2Decoded {
  enum TState { Ok, Damaged, Randomised };
  TState State = Damaged;
  std::string Error;  // why a stream was damaged
};

// Reads one bzip2 stream through `read` (bytes into the buffer, 0 at the
// end, negative on a read error) and hands the decoded bytes to `sink` in
// pieces. Bytes after the stream's end are an error, as is a stream that
// ends early or whose checksums do not match. Memory is bounded by the
// block size, whatever the input.
TBZip2Decoded BZip2Decode(const std::function<std::ptrdiff_t(char*, size_t)>& read,
                          const std::function<void(const char*, size_t)>& sink);
