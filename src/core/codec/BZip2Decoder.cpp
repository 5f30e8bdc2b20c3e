#include "BZip2Decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The library's error codes, so a damaged file reads the same whichever
// decoder found it.
constexpr const char* kDataError = "bzip2: Datenfehler (-4)";
constexpr const char* kMagicError = "bzip2: Datenfehler (-5)";
constexpr const char* kCutError = "bzip2-Datenstrom ist unvollständig";
constexpr const char* kTrailingError = "Daten nach dem Ende des bzip2-Datenstroms";

struct EDamaged {
  const char* what;
};
struct ERandomised {};

constexpr int kMaxGroups = 6;
constexpr int kMaxAlpha = 258;
constexpr int kMaxCodeLen = 20;
constexpr int kMaxSelectors = 18002;
constexpr int kGroupSize = 50;
constexpr int kLookupBits = 10;

// --- block checksum (CRC-32 of polynomial 0x04C11DB7, highest bit first) -----

struct TBlockCrcTables {
  uint32_t t[8][256];
  TBlockCrcTables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i << 24;
      for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
      t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
      for (int i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
  }
};
const TBlockCrcTables kCrc;

inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint32_t BlockCrcUpdate(uint32_t crc, const uint8_t* p, size_t n) {
  const auto& t = kCrc.t;
  for (; n >= 8; n -= 8, p += 8) {
    const uint32_t a = crc ^ Be32(p);
    const uint32_t b = Be32(p + 4);
    crc = t[7][a >> 24] ^ t[6][(a >> 16) & 0xFF] ^ t[5][(a >> 8) & 0xFF] ^ t[4][a & 0xFF] ^ t[3][b >> 24] ^
          t[2][(b >> 16) & 0xFF] ^ t[1][(b >> 8) & 0xFF] ^ t[0][b & 0xFF];
  }
  for (; n > 0; --n, ++p) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *p];
  return crc;
}

// The move-to-front list's first eight bytes as one number, first byte lowest.
inline uint64_t ToLittleEndian(uint64_t w) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return __builtin_bswap64(w);
#else
  return w;
#endif
}
inline uint64_t FromLittleEndian(uint64_t w) { return ToLittleEndian(w); }

// --- bits, highest first ----------------------------------------------------------

class TBitReader {
 public:
  explicit TBitReader(const std::function<std::ptrdiff_t(char*, size_t)>& read) : read_(read) {}

  // At least 57 bits in the window unless the input ends first. Away
  // from the buffer's end eight bytes are taken at once; the bits below
  // the count are then already the stream's next bits, which the next
  // refill adds again unchanged.
  void Refill() {
    if (len_ - pos_ >= 8) {
      uint64_t v;
      std::memcpy(&v, buf_.data() + pos_, 8);
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_BIG_ENDIAN__
      v = __builtin_bswap64(v);
#endif
      bits_ |= v >> count_;
      const int bytes = (63 - count_) >> 3;
      pos_ += static_cast<size_t>(bytes);
      count_ += bytes * 8;
      return;
    }
    while (count_ <= 56) {
      if (pos_ == len_ && !Fetch()) return;
      bits_ |= uint64_t{buf_[pos_++]} << (56 - count_);
      count_ += 8;
    }
  }
  int Count() const { return count_; }
  // The next n bits (1..32), zeros past the end of the input.
  uint32_t Peek(int n) const { return static_cast<uint32_t>(bits_ >> (64 - n)); }
  void Skip(int n) {
    bits_ <<= n;
    count_ -= n;
  }
  uint32_t Get(int n) {
    if (count_ < n) {
      Refill();
      if (count_ < n) throw EDamaged{kCutError};
    }
    const uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  bool Bit() { return Get(1) != 0; }

  // After the stream's end: only the last byte's padding may be left.
  bool AtEnd() {
    if (count_ >= 8 || pos_ < len_) return false;
    return !Fetch();
  }

 private:
  bool Fetch() {
    if (ended_) return false;
    const std::ptrdiff_t got = read_(reinterpret_cast<char*>(buf_.data()), buf_.size());
    if (got < 0) throw EDamaged{"Lesefehler"};
    if (got == 0) {
      ended_ = true;
      return false;
    }
    pos_ = 0;
    len_ = static_cast<size_t>(got);
    return true;
  }

  const std::function<std::ptrdiff_t(char*, size_t)>& read_;
  std::array<uint8_t, 65536> buf_;
  size_t pos_ = 0;
  size_t len_ = 0;
  bool ended_ = false;
  uint64_t bits_ = 0;  // count_ bits, aligned to the top
  int count_ = 0;
};

// --- Huffman codes ---------------------------------------------------------------

// One group's canonical code: codes of up to kLookupBits bits by one look
// into a table, longer ones by length.
struct THuffman {
  uint16_t lookup[1 << kLookupBits];  // symbol << 5 | length; 0: longer or unused
  int32_t firstCode[kMaxCodeLen + 2];
  int32_t firstIndex[kMaxCodeLen + 2];
  int32_t count[kMaxCodeLen + 2];
  uint16_t perm[kMaxAlpha];
  int maxLen = 0;

  void Build(const uint8_t* lengths, int alphaSize) {
    std::fill(std::begin(count), std::end(count), 0);
    maxLen = 0;
    for (int i = 0; i < alphaSize; ++i) {
      ++count[lengths[i]];
      maxLen = std::max<int>(maxLen, lengths[i]);
    }
    int index = 0;
    int32_t code = 0;
    for (int len = 1; len <= kMaxCodeLen; ++len) {
      firstCode[len] = code;
      firstIndex[len] = index;
      index += count[len];
      code += count[len];
      code <<= 1;
    }
    int next[kMaxCodeLen + 2];
    std::copy(std::begin(firstIndex), std::end(firstIndex), std::begin(next));
    for (int i = 0; i < alphaSize; ++i) perm[next[lengths[i]]++] = static_cast<uint16_t>(i);
    std::fill(std::begin(lookup), std::end(lookup), uint16_t{0});
    for (int len = 1; len <= std::min(maxLen, kLookupBits); ++len)
      for (int k = 0; k < count[len] && firstCode[len] + k < (int32_t{1} << len); ++k) {
        // Lengths with more codes than room (a damaged table) decode as
        // the library decodes them: the codes that fit, in order.
        const uint32_t c = static_cast<uint32_t>(firstCode[len] + k);
        const uint16_t entry = static_cast<uint16_t>((perm[firstIndex[len] + k] << 5) | len);
        const uint32_t from = c << (kLookupBits - len);
        std::fill(lookup + from, lookup + from + (uint32_t{1} << (kLookupBits - len)), entry);
      }
  }

  int Decode(TBitReader& in) const {
    if (in.Count() < kMaxCodeLen) in.Refill();
    const uint16_t e = lookup[in.Peek(kLookupBits)];
    if (e != 0) {
      const int len = e & 31;
      if (len > in.Count()) throw EDamaged{kCutError};
      in.Skip(len);
      return e >> 5;
    }
    for (int len = kLookupBits + 1; len <= maxLen; ++len) {
      const int32_t v = static_cast<int32_t>(in.Peek(len)) - firstCode[len];
      if (v >= 0 && v < count[len]) {
        if (len > in.Count()) throw EDamaged{kCutError};
        in.Skip(len);
        return perm[firstIndex[len] + v];
      }
    }
    throw EDamaged{in.Count() < maxLen ? kCutError : kDataError};
  }
};

// --- one block -------------------------------------------------------------------

struct TBuffers {
  std::unique_ptr<uint32_t[]> tt;
  std::unique_ptr<uint32_t[]> back;
  std::unique_ptr<uint8_t[]> order;  // the block's bytes in their order, runs still packed
  size_t capacity = 0;
  std::vector<uint8_t> out = std::vector<uint8_t>(size_t{1} << 18);
  THuffman codes[kMaxGroups];
  uint8_t selectors[kMaxSelectors];

  void Reserve(size_t n) {
    if (capacity >= n) return;
    tt.reset(new uint32_t[n]);
    back.reset(new uint32_t[n]);
    order.reset(new uint8_t[n]);
    capacity = n;
  }
};

class TDecoder {
 public:
  TDecoder(TBitReader& in, TBuffers& b, const std::function<void(const char*, size_t)>& sink)
      : in_(in), b_(b), sink_(sink) {}

  void Stream() {
    if (in_.Get(8) != 'B' || in_.Get(8) != 'Z' || in_.Get(8) != 'h') throw EDamaged{kMagicError};
    const uint32_t level = in_.Get(8);
    if (level < '1' || level > '9') throw EDamaged{kMagicError};
    blockMax_ = (level - '0') * 100000;
    b_.Reserve(blockMax_);
    uint32_t combined = 0;
    for (;;) {
      const uint64_t magic = (uint64_t{in_.Get(24)} << 24) | in_.Get(24);
      if (magic == 0x177245385090ull) {
        if (in_.Get(32) != combined) throw EDamaged{kDataError};
        if (!in_.AtEnd()) throw EDamaged{kTrailingError};
        return;
      }
      if (magic != 0x314159265359ull) throw EDamaged{kDataError};
      const uint32_t stored = in_.Get(32);
      const uint32_t crc = Block();
      if (crc != stored) throw EDamaged{kDataError};
      combined = ((combined << 1) | (combined >> 31)) ^ crc;
    }
  }

 private:
  // Decodes one block and hands its bytes on; returns its checksum.
  uint32_t Block() {
    if (in_.Bit()) throw ERandomised{};
    const uint32_t origPtr = in_.Get(24);

    // The byte values the block uses.
    uint8_t seqToUnseq[256];
    int inUse = 0;
    const uint32_t ranges = in_.Get(16);
    for (int i = 0; i < 16; ++i) {
      if (!(ranges & (0x8000u >> i))) continue;
      const uint32_t bits = in_.Get(16);
      for (int j = 0; j < 16; ++j)
        if (bits & (0x8000u >> j)) seqToUnseq[inUse++] = static_cast<uint8_t>(i * 16 + j);
    }
    if (inUse == 0) throw EDamaged{kDataError};
    const int alphaSize = inUse + 2;

    // Which code each group of 50 symbols uses, move-to-front coded.
    const int groups = static_cast<int>(in_.Get(3));
    if (groups < 2 || groups > kMaxGroups) throw EDamaged{kDataError};
    int selectors = static_cast<int>(in_.Get(15));
    if (selectors < 1) throw EDamaged{kDataError};
    uint8_t mtf[kMaxGroups];
    for (int i = 0; i < groups; ++i) mtf[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < selectors; ++i) {
      int j = 0;
      while (in_.Bit())
        if (++j >= groups) throw EDamaged{kDataError};
      const uint8_t v = mtf[j];
      for (; j > 0; --j) mtf[j] = mtf[j - 1];
      mtf[0] = v;
      // More selectors than a block can use are read and dropped.
      if (i < kMaxSelectors) b_.selectors[i] = v;
    }
    selectors = std::min(selectors, kMaxSelectors);

    // The code lengths, each a step from the one before.
    for (int t = 0; t < groups; ++t) {
      uint8_t lengths[kMaxAlpha];
      int len = static_cast<int>(in_.Get(5));
      for (int i = 0; i < alphaSize; ++i) {
        for (;;) {
          if (len < 1 || len > kMaxCodeLen) throw EDamaged{kDataError};
          if (!in_.Bit()) break;
          len += in_.Bit() ? -1 : 1;
        }
        lengths[i] = static_cast<uint8_t>(len);
      }
      b_.codes[t].Build(lengths, alphaSize);
    }

    // The symbols: runs of the front byte (RUNA/RUNB), move-to-front
    // positions, and the block's end.
    const int eob = inUse + 1;
    uint8_t yy[256];
    for (int i = 0; i < 256; ++i) yy[i] = static_cast<uint8_t>(i);
    uint32_t counts[256] = {};
    uint32_t* tt = b_.tt.get();
    uint32_t n = 0;
    int group = -1;
    int left = 0;
    const THuffman* code = nullptr;
    uint32_t run = 0;     // of the front byte, while RUNA/RUNB symbols come
    uint32_t weight = 1;  // of the next RUNA/RUNB symbol
    for (;;) {
      if (left == 0) {
        if (++group >= selectors) throw EDamaged{kDataError};
        code = &b_.codes[b_.selectors[group]];
        left = kGroupSize;
      }
      --left;
      const int sym = code->Decode(in_);
      if (sym <= 1) {
        if (weight >= (uint32_t{2} << 20)) throw EDamaged{kDataError};
        run += weight << sym;  // RUNA adds the weight, RUNB twice it
        weight <<= 1;
        continue;
      }
      if (weight > 1) {
        const uint8_t byte = seqToUnseq[yy[0]];
        if (run > blockMax_ - n) throw EDamaged{kDataError};
        counts[byte] += run;
        std::fill(tt + n, tt + n + run, uint32_t{byte});
        n += run;
        run = 0;
        weight = 1;
      }
      if (sym == eob) break;
      if (n >= blockMax_) throw EDamaged{kDataError};
      const int pos = sym - 1;
      const uint8_t v = yy[pos];
      if (pos < 16) {
        // Most positions are near the front: two words move them.
        uint64_t w[2];
        std::memcpy(w, yy, 16);
        const uint64_t lo = ToLittleEndian(w[0]);
        const uint64_t hi = ToLittleEndian(w[1]);
        const int last = pos & 7;  // the moved place within its word
        const uint64_t keep = last == 7 ? 0 : ~uint64_t{0} << (8 * (last + 1));
        if (pos < 8) {
          w[0] = FromLittleEndian(((lo << 8) & ~keep) | (lo & keep) | v);
        } else {
          w[0] = FromLittleEndian((lo << 8) | v);
          w[1] = FromLittleEndian((((hi << 8) | (lo >> 56)) & ~keep) | (hi & keep));
        }
        std::memcpy(yy, w, 16);
      } else {
        std::memmove(yy + 1, yy, static_cast<size_t>(pos));
        yy[0] = v;
      }
      const uint8_t byte = seqToUnseq[v];
      ++counts[byte];
      tt[n++] = byte;
    }
    if (origPtr >= n) throw EDamaged{kDataError};

    // Undo the sort: each entry learns where its successor is (tt) and
    // where its predecessor is, with that one's byte (back). Following
    // one chain is a wait for memory at every step; the block is read
    // from both ends at once, so two waits overlap.
    uint32_t start[256];
    uint32_t sum = 0;
    for (int i = 0; i < 256; ++i) {
      start[i] = sum;
      sum += counts[i];
    }
    uint32_t* back = b_.back.get();
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t j = start[tt[i] & 0xFF]++;
      const uint32_t e = tt[j];
      tt[j] = e | (i << 8);
      back[i] = (j << 8) | (e & 0xFF);
    }
    uint8_t* order = b_.order.get();
    const uint32_t half = n / 2;
    uint32_t f = tt[origPtr] >> 8;
    uint32_t r = back[origPtr];
    order[n - 1] = static_cast<uint8_t>(tt[origPtr]);
    const uint32_t pairs = n - 1 - half;  // steps back: bytes n-2 down to half
    uint32_t i = 0;
    for (; i < pairs; ++i) {
      f = tt[f];
      order[i] = static_cast<uint8_t>(f);
      f >>= 8;
      order[n - 2 - i] = static_cast<uint8_t>(r);
      r = back[r >> 8];
    }
    for (; i < half; ++i) {
      f = tt[f];
      order[i] = static_cast<uint8_t>(f);
      f >>= 8;
    }
    return Unpack(order, n);
  }

  // Expands the runs (four equal bytes and a count) and passes the bytes
  // on in pieces; returns their checksum.
  uint32_t Unpack(const uint8_t* p, uint32_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    uint8_t* out = b_.out.data();
    const size_t room = b_.out.size() - 256;  // a run adds at most 255
    size_t k = 0;
    int prev = -1;
    int same = 0;
    auto flush = [&] {
      crc = BlockCrcUpdate(crc, out, k);
      sink_(reinterpret_cast<const char*>(out), k);
      k = 0;
    };
    for (uint32_t i = 0; i < n; ++i) {
      if (k >= room) flush();
      const uint8_t c = p[i];
      if (same == 4) {
        std::memset(out + k, prev, c);
        k += c;
        same = 0;
        prev = -1;
        continue;
      }
      out[k++] = c;
      if (c == prev) {
        ++same;
      } else {
        prev = c;
        same = 1;
      }
    }
    if (same == 4) throw EDamaged{kDataError};  // a run without its count
    flush();
    return ~crc;
  }

  TBitReader& in_;
  TBuffers& b_;
  const std::function<void(const char*, size_t)>& sink_;
  uint32_t blockMax_ = 0;
};

}  // namespace

TBZip2Decoded BZip2Decode(const std::function<std::ptrdiff_t(char*, size_t)>& read,
                          const std::function<void(const char*, size_t)>& sink) {
  // A checking run decodes file after file on each thread: the block
  // buffers stay.
  thread_local std::unique_ptr<TBuffers> buffers;
  if (!buffers) buffers = std::make_unique<TBuffers>();
  TBZip2Decoded r;
  try {
    TBitReader in(read);
    TDecoder(in, *buffers, sink).Stream();
    r.State = TBZip2Decoded::Ok;
  } catch (const EDamaged& e) {
    r.State = TBZip2Decoded::Damaged;
    r.Error = e.what;
  } catch (const ERandomised&) {
    r.State = TBZip2Decoded::Randomised;
  }
  return r;
}
