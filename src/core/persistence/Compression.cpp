/*
 * Wraps zlib's deflate and inflate into whole-buffer calls on strings. ZCompress makes a zlib
 * stream from all of the input in Z_FINISH passes. ZDecompress inflates a stream back in fixed
 * chunks and refuses output beyond a limit the caller gives. Both throw ECompressionError carrying
 * zlib's message when there is one, and both end their zlib stream before throwing or returning.
 * The target is assigned only after the whole operation has succeeded.
 */
#include "Compression.h"

#include <zlib.h>

#include <cstdint>

void ZCompressStream(std::string_view source, std::string& target) {
  z_stream zs{};
  if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK)
    throw ECompressionError(zs.msg ? zs.msg : "zlib: deflateInit failed");
  size_t n = source.size();
  std::string out;
  // The starting size is the input plus a tenth plus 267, rounded down to a multiple of 256, and
  // at least 256. For example, n = 1000 gives 1367 / 256 * 256 = 1280.
  out.resize(std::max<size_t>(256, (n + n / 10 + 267) / 256 * 256));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source.data()));
  zs.avail_in = static_cast<uInt>(n);
  int rc;
  do {
    if (zs.total_out >= out.size()) out.resize(out.size() + 256);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + zs.total_out);
    zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
    rc = deflate(&zs, Z_FINISH);
    // When deflate stops for lack of room, the buffer grows by a quarter, or at least 256 bytes.
    // The next pass then resumes writing at total_out.
    if (rc == Z_BUF_ERROR || rc == Z_OK) out.resize(out.size() + std::max<size_t>(256, out.size() / 4));
  } while (rc == Z_OK || rc == Z_BUF_ERROR);
  if (rc != Z_STREAM_END) {
    std::string msg = zs.msg ? zs.msg : "zlib: deflate failed";
    deflateEnd(&zs);
    throw ECompressionError(msg);
  }
  // Trims the spare room, so the result holds exactly the compressed bytes.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  target = std::move(out);
}

std::string ZCompress(std::string_view source) {
  std::string r;
  ZCompressStream(source, r);
  return r;
}

void ZDecompressStream(std::string_view source, std::string& target, size_t maxOutput) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw ECompressionError(zs.msg ? zs.msg : "zlib: inflateInit failed");
  std::string out;
  char chunk[16385];
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source.data()));
  zs.avail_in = static_cast<uInt>(source.size());
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      // Here Z_BUF_ERROR means inflate could make no progress: the input ended before the stream
      // did.
      std::string msg = zs.msg ? zs.msg : (rc == Z_BUF_ERROR ? "unexpected end of data" : "zlib: inflate failed");
      inflateEnd(&zs);
      throw ECompressionError(msg);
    }
    size_t got = sizeof chunk - zs.avail_out;
    // The limit is checked before appending, so the result never grows past maxOutput. It throws
    // even if the chunk that goes over would have been the last one.
    if (out.size() + got > maxOutput) {
      inflateEnd(&zs);
      throw ECompressionError("data too large");
    }
    out.append(chunk, got);
  } while (rc != Z_STREAM_END);
  inflateEnd(&zs);
  target = std::move(out);
}

std::string ZDecompress(std::string_view source, size_t maxOutput) {
  std::string r;
  ZDecompressStream(source, r, maxOutput);
  return r;
}
