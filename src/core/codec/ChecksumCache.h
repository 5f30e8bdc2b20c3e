#pragma once
// Checksums of files remembered between runs, as long as each file keeps
// its identity (same file, size, modification and change time): checking
// a large release again costs a look at each file instead of a read.
// A file changed in the last seconds before it was read is not
// remembered (its time stamp cannot tell a change in the same moment).
// The cache is only a help: a damaged, missing or unwritable cache file
// means files are read again, never a wrong checksum.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "system/RegularFile.h"

class TChecksumCache {
 public:
  // fileName empty: remembered for this run only. settleNs: how long
  // before its read a file must have been changed last to be kept.
  explicit TChecksumCache(std::string fileName = {}, int64_t settleNs = kSettleNs);
  ~TChecksumCache();
  TChecksumCache(const TChecksumCache&) = delete;
  TChecksumCache& operator=(const TChecksumCache&) = delete;

  // The file's CRC-32 (as FileCrc32 gives it); nothing when it is no
  // regular file or cannot be read. Safe to call from several threads.
  // `seen`, when given, gets the identity the file had when it was looked
  // at (Size 0 and no device where the system gives none), so a caller
  // needs no second look for its size or time.
  std::optional<int32_t> Crc32(const std::string& path, std::optional<TFileIdentity>* seen = nullptr);
  // The same, only when the file has exactly `size` bytes (else it is not
  // read).
  std::optional<int32_t> Crc32IfSize(const std::string& path, uint64_t size);
  // A file this program has just written, with the checksum of the bytes
  // it wrote: kept when the cache is saved, if by then the file still has
  // the identity it had after writing, its time stamps are finer than a
  // second (a share with coarse ones could hide a second change) and it
  // has settled as a read file must.
  void Written(const std::string& path, int32_t crc);
  // Writes what was learnt back to the file (whole or not at all). Errors
  // are swallowed: the next run reads the files again.
  void Save();

  int Reads() const { return reads_; }
  int Hits() const { return hits_; }

  // Files changed less than this before they were read are not kept
  // (time stamps of network shares are as coarse as two seconds).
  static constexpr int64_t kSettleNs = int64_t{2} * 1000000000;

 private:
  struct TEntry {
    TFileIdentity Id;
    int32_t Crc = 0;
  };
  void Load();
  std::optional<int32_t> Crc32Of(const std::string& path, const std::optional<TFileIdentity>& id);
  // Keeps an entry whose file was last changed no later than `settled`
  // (the lock held).
  void KeepIfSettled(const std::string& path, const TEntry& e, int64_t settled);
  std::string fileName_;
  int64_t settleNs_;
  std::mutex mutex_;
  std::unordered_map<std::string, TEntry> entries_;
  std::unordered_map<std::string, TEntry> written_;
  bool changed_ = false;
  int reads_ = 0;
  int hits_ = 0;
};
