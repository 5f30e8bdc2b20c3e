/*
 * Wraps zlib for packing, inflation and comparison. ZCompressStream and ZInflate work in one call
 * over a buffer they grow. TZDeflater, TZMatcher and TZInflater keep a z_stream behind a State, so
 * one stream spans many calls, and their destructors end it. TZDeflater and TZMatcher hand zlib
 * input in parts of at most 2^30 bytes for its 32-bit counters. ZInflate and TZInflater count
 * their output and throw once it passes maxOutput.
 */
#include "Compression.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <cstdint>
#include <cstring>
#include <memory>

void ZCompressStream(std::string_view source, std::string& target) {
  z_stream zs{};
  if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK)
    throw ECompressionError(zs.msg ? zs.msg : "zlib: deflateInit failed");
  size_t n = source.size();
  // The buffer is left uninitialised: a zero-filled one of the input's size
  // cost more than compressing a large, repetitive document.
  size_t capacity = std::max<size_t>(256, (n + n / 10 + 267) / 256 * 256);
  std::unique_ptr<char[]> out(new char[capacity]);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source.data()));
  zs.avail_in = static_cast<uInt>(n);
  int rc;
  for (;;) {
    // Output resumes at total_out, so after growth the bytes already packed are kept and not
    // produced again.
    zs.next_out = reinterpret_cast<Bytef*>(out.get() + zs.total_out);
    zs.avail_out = static_cast<uInt>(capacity - zs.total_out);
    rc = deflate(&zs, Z_FINISH);
    // With Z_FINISH, Z_OK or Z_BUF_ERROR means the output space ran out; Z_STREAM_END, or an
    // error, leaves the loop.
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    // Full buffer: grow and go on.
    size_t grown = capacity + std::max<size_t>(256, capacity / 4);
    std::unique_ptr<char[]> bigger(new char[grown]);
    std::memcpy(bigger.get(), out.get(), zs.total_out);
    out = std::move(bigger);
    capacity = grown;
  }
  if (rc != Z_STREAM_END) {
    std::string msg = zs.msg ? zs.msg : "zlib: deflate failed";
    deflateEnd(&zs);
    throw ECompressionError(msg);
  }
  target.assign(out.get(), zs.total_out);
  deflateEnd(&zs);
}

struct TZDeflater::State {
  z_stream zs{};
};

TZDeflater::TZDeflater(std::string& target) : target_(target), state_(std::make_unique<State>()) {
  if (deflateInit(&state_->zs, Z_DEFAULT_COMPRESSION) != Z_OK)
    throw ECompressionError(state_->zs.msg ? state_->zs.msg : "zlib: deflateInit failed");
}

TZDeflater::~TZDeflater() { deflateEnd(&state_->zs); }

void TZDeflater::Write(std::string_view piece) {
  z_stream& zs = state_->zs;
  // zlib counts in 32 bits: a huge piece goes in parts.
  while (!piece.empty()) {
    const size_t n = std::min<size_t>(piece.size(), 1u << 30);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    zs.avail_in = static_cast<uInt>(n);
    Run(Z_NO_FLUSH);
    piece.remove_prefix(n);
  }
}

void TZDeflater::Finish() { Run(Z_FINISH); }

void TZDeflater::Run(int flush) {
  z_stream& zs = state_->zs;
  // 64 KiB of output per pass, appended to target after each deflate call.
  char out[65536];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(out);
    zs.avail_out = sizeof out;
    rc = deflate(&zs, flush);
    if (rc == Z_STREAM_ERROR) throw ECompressionError(zs.msg ? zs.msg : "zlib: deflate failed");
    target_.append(out, sizeof out - zs.avail_out);
  } while (flush == Z_FINISH ? rc != Z_STREAM_END : (zs.avail_in > 0 || zs.avail_out == 0));
}

struct TZMatcher::State {
  z_stream zs{};
  std::string_view packed;
  char buf[65536];
  size_t have = 0;  // inflated bytes in buf
  size_t pos = 0;   // of them compared
  bool ended = false;
  bool broken = false;
  bool same = true;
};

TZMatcher::TZMatcher(std::string_view packed) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.packed = packed;
  if (inflateInit(&s.zs) != Z_OK) {
    s.broken = true;
    s.same = false;
  }
}

TZMatcher::~TZMatcher() { inflateEnd(&state_->zs); }

// Refills buf with the next inflated bytes, feeding packed in parts as zlib takes them. It returns
// true only when new bytes arrived from a stream that is not broken. After the end, or once
// broken, it returns false with have at 0.
bool TZMatcher::Fill() {
  State& s = *state_;
  s.have = s.pos = 0;
  // The loop goes on while inflate consumes input without output, as for headers.
  while (!s.ended && !s.broken) {
    if (s.zs.avail_in == 0 && !s.packed.empty()) {
      const size_t n = std::min<size_t>(s.packed.size(), 1u << 30);
      s.zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.packed.data()));
      s.zs.avail_in = static_cast<uInt>(n);
      s.packed.remove_prefix(n);
    }
    s.zs.next_out = reinterpret_cast<Bytef*>(s.buf);
    s.zs.avail_out = sizeof s.buf;
    const int rc = inflate(&s.zs, Z_NO_FLUSH);
    s.have = sizeof s.buf - s.zs.avail_out;
    if (rc == Z_STREAM_END)
      s.ended = true;
    else if (rc != Z_OK || (s.have == 0 && s.zs.avail_in == 0 && s.packed.empty()))
      s.broken = true;  // damaged, or cut before its end
    if (s.have > 0) return !s.broken;
  }
  return false;
}

void TZMatcher::Write(std::string_view piece) {
  State& s = *state_;
  // Once same is false it stays false, and later pieces are not compared.
  while (s.same && !piece.empty()) {
    // Text left over while the stream yields no more bytes is a mismatch.
    if (s.pos == s.have && !Fill()) {
      s.same = false;
      break;
    }
    const size_t n = std::min(s.have - s.pos, piece.size());
    if (std::memcmp(s.buf + s.pos, piece.data(), n) != 0) s.same = false;
    s.pos += n;
    piece.remove_prefix(n);
  }
}

bool TZMatcher::Matches() {
  State& s = *state_;
  // Inflated bytes not yet compared, or more bytes from Fill, mean the text ended before the
  // stream.
  if (!s.same || s.pos != s.have || Fill()) return false;
  // Nothing may follow the stream's end.
  return s.ended && !s.broken && s.zs.avail_in == 0 && s.packed.empty();
}

std::string ZCompress(std::string_view source) {
  std::string r;
  ZCompressStream(source, r);
  return r;
}

TInflated ZInflate(std::string_view source, size_t maxOutput) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw ECompressionError(zs.msg ? zs.msg : "zlib: inflateInit failed");
  struct End {
    z_stream* zs;
    ~End() { inflateEnd(zs); }
  } end{&zs};
  // Inflated in place into a buffer grown by realloc, which moves large
  // blocks without copying them; the buffer never exceeds maxOutput + 1
  // chunk, so a stream that inflates to gigabytes stops early.
  static constexpr size_t kChunk = 16385;
  TInflated r;
  // Four times the source, capped at maxOutput, plus one byte, and at least one chunk: a 1000-byte
  // source starts at 16385 and a 100000-byte one at 400001.
  size_t capacity = std::max<size_t>(kChunk, std::min<size_t>(source.size() * 4, maxOutput) + 1);
  r.data.reset(static_cast<char*>(std::malloc(capacity)));
  if (!r.data) throw std::bad_alloc();
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source.data()));
  zs.avail_in = static_cast<uInt>(source.size());
  int rc;
  do {
    // The buffer doubles whenever less than one chunk is free.
    if (capacity - r.size < kChunk) {
      size_t grown = capacity * 2;
      char* p = static_cast<char*>(std::realloc(r.data.get(), grown));
      if (!p) throw std::bad_alloc();
      // realloc has already freed or moved the old block, so it is released from the pointer
      // without being freed again.
      r.data.release();
      r.data.reset(p);
      capacity = grown;
    }
    zs.next_out = reinterpret_cast<Bytef*>(r.data.get() + r.size);
    zs.avail_out = static_cast<uInt>(std::min<size_t>(capacity - r.size, UINT32_MAX));
    uInt before = zs.avail_out;
    rc = inflate(&zs, Z_NO_FLUSH);
    // Z_BUF_ERROR here means the input ran out before the stream's end, since output room was
    // offered.
    if (rc != Z_OK && rc != Z_STREAM_END)
      throw ECompressionError(zs.msg ? zs.msg : (rc == Z_BUF_ERROR ? "unexpected end of data" : "zlib: inflate failed"));
    r.size += before - zs.avail_out;
    // The check follows each inflate call, so at most one call's output lies beyond maxOutput
    // before it throws.
    if (r.size > maxOutput) throw ECompressionError("data too large");
  } while (rc != Z_STREAM_END);
  return r;
}

struct TZInflater::State {
  z_stream zs{};
  std::string_view source;
  size_t maxOutput = 0;
  size_t total = 0;
  bool ended = false;
};

TZInflater::TZInflater(std::string_view source, size_t maxOutput) : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (inflateInit(&s.zs) != Z_OK) throw ECompressionError(s.zs.msg ? s.zs.msg : "zlib: inflateInit failed");
  s.source = source;
  s.maxOutput = maxOutput;
  s.zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source.data()));
  s.zs.avail_in = static_cast<uInt>(source.size());
}

TZInflater::~TZInflater() { inflateEnd(&state_->zs); }

size_t TZInflater::Read(char* out, size_t capacity) {
  State& s = *state_;
  z_stream& zs = s.zs;
  size_t produced = 0;
  // zlib may consume input without output (headers, block tables): it is
  // asked again until something comes out or the stream ends.
  while (produced == 0 && !s.ended && capacity > 0) {
    zs.next_out = reinterpret_cast<Bytef*>(out);
    zs.avail_out = static_cast<uInt>(std::min<size_t>(capacity, UINT32_MAX));
    const uInt before = zs.avail_out;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END)
      throw ECompressionError(zs.msg ? zs.msg
                                     : (rc == Z_BUF_ERROR ? "unexpected end of data" : "zlib: inflate failed"));
    produced = before - zs.avail_out;
    s.total += produced;
    // The total over all calls is checked, so a stream that passes maxOutput throws at the piece
    // that crosses it.
    if (s.total > s.maxOutput) throw ECompressionError("data too large");
    if (rc == Z_STREAM_END) s.ended = true;
  }
  return produced;
}

void ZDecompressStream(std::string_view source, std::string& target, size_t maxOutput) {
  // The inflated bytes are copied into target, and the buffer is freed on return.
  TInflated r = ZInflate(source, maxOutput);
  target.assign(r.data.get(), r.size);
}

std::string ZDecompress(std::string_view source, size_t maxOutput) {
  std::string r;
  ZDecompressStream(source, r, maxOutput);
  return r;
}
