/*
 * Keeps a map from path to file identity and CRC, filled from a text file at construction and
 * written back by Save. Crc32, Crc32IfSize and Crc32Of look a file up by its current identity and
 * read it only on a miss. Fresh reads, and files reported through Written, pass through
 * KeepIfSettled before they enter the map. The mutex guards the maps and counters, but files are
 * read outside it, so several threads can read at once. Each cache line holds six numbers and then
 * the path, which takes the rest of the line and may contain blanks.
 */
#include "ChecksumCache.h"

#include <algorithm>
#include <chrono>

#include "aCRC32.h"
#include "base/FileUtil.h"
#include "base/Numbers.h"

namespace {

constexpr const char* kHeader = "NorvexAdmin checksums 1\n";
// A cache of another program or version, or a damaged one, larger than
// this is not read.
constexpr size_t kMaxCacheFile = size_t{256} << 20;
// At most this many files are remembered; a larger cache starts over.
constexpr size_t kMaxEntries = 2000000;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Takes the number before the next blank and leaves line on what follows it; without a blank
// nothing is consumed.
bool NextNumber(std::string_view& line, int64_t& out) {
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return false;
  if (!ParseInt64(line.substr(0, blank), out)) return false;
  line.remove_prefix(blank + 1);
  return true;
}

}  // namespace

TChecksumCache::TChecksumCache(std::string fileName, int64_t settleNs)
    : fileName_(std::move(fileName)), settleNs_(settleNs) {
  Load();
}

TChecksumCache::~TChecksumCache() = default;

void TChecksumCache::Load() {
  if (fileName_.empty()) return;
  std::string text;
  try {
    // A file that cannot be read, or is larger than kMaxCacheFile, leaves the cache empty rather
    // than failing construction.
    text = ReadFileBytes(fileName_, kMaxCacheFile);
  } catch (const std::exception&) {
    return;
  }
  if (text.rfind(kHeader, 0) != 0) return;
  // One line per newline gives an upper bound on the entries, so the map does not rehash while it
  // loads.
  entries_.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
  std::string_view rest(text);
  rest.remove_prefix(std::char_traits<char>::length(kHeader));
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos) break;  // a cut last line
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    int64_t dev = 0, ino = 0, size = 0, mtime = 0, ctime = 0, crc = 0;
    // A line with a bad number or no path is skipped. Of two lines for one path, the later wins.
    if (!NextNumber(line, dev) || !NextNumber(line, ino) || !NextNumber(line, size) || !NextNumber(line, mtime) ||
        !NextNumber(line, ctime) || !NextNumber(line, crc) || line.empty())
      continue;
    TEntry e;
    e.Id = {static_cast<uint64_t>(dev), static_cast<uint64_t>(ino), static_cast<uint64_t>(size), mtime, ctime};
    e.Crc = static_cast<int32_t>(crc);
    entries_[std::string(line)] = e;
  }
}

std::optional<int32_t> TChecksumCache::Crc32(const std::string& path, std::optional<TFileIdentity>* seen) {
  const std::optional<TFileIdentity> id = FileIdentityOf(path);
  if (seen) *seen = id;
  return Crc32Of(path, id);
}

std::optional<int32_t> TChecksumCache::Crc32Of(const std::string& path, const std::optional<TFileIdentity>& id) {
  // Without an identity there is nothing to compare a cached entry with, so the file is read and
  // nothing is kept.
  if (!id) return ReadFileCrc32(path);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(path);
    // A hit needs every part of the identity to match; a file touched without a change in content
    // is read again.
    if (it != entries_.end() && it->second.Id == *id) {
      ++hits_;
      return it->second.Crc;
    }
  }
  // The read is taken outside the lock, so other threads can look up and read meanwhile.
  const std::optional<int32_t> crc = FileCrc32IfSize(path, id->Size);
  // Changed between the look and the read: read as it is now, not kept.
  if (!crc || FileIdentityOf(path) != id) return crc ? crc : ReadFileCrc32(path);
  std::lock_guard<std::mutex> lock(mutex_);
  ++reads_;
  KeepIfSettled(path, {*id, *crc}, NowNs() - settleNs_);
  return crc;
}

void TChecksumCache::KeepIfSettled(const std::string& path, const TEntry& e, int64_t settled) {
  // A path with a newline would break the one-entry-per-line file, so it is never kept.
  if (e.Id.ModifiedNs > settled || e.Id.ChangedNs > settled || path.find('\n') != std::string::npos) return;
  // Clearing all entries bounds memory; files read after that start the map over.
  if (entries_.size() >= kMaxEntries) entries_.clear();
  entries_[path] = e;
  changed_ = true;
}

std::optional<int32_t> TChecksumCache::Crc32IfSize(const std::string& path, uint64_t size) {
  const std::optional<TFileIdentity> id = FileIdentityOf(path);
  // A size mismatch returns nothing without opening the file.
  if (id && id->Size != size) return std::nullopt;
  if (!id) return FileCrc32IfSize(path, size);
  return Crc32Of(path, id);
}

void TChecksumCache::Written(const std::string& path, int32_t crc) {
  const std::optional<TFileIdentity> id = FileIdentityOf(path);
  if (!id) return;
  std::lock_guard<std::mutex> lock(mutex_);
  written_[path] = {*id, crc};
}

void TChecksumCache::Save() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t settled = NowNs() - settleNs_;
  constexpr int64_t kSecond = 1000000000;
  for (const auto& [path, e] : written_) {
    // Time stamps that are both whole seconds suggest a coarse file system; such files are not
    // kept. A modification time of 5000000000 ns with a change time of 7000000000 ns is dropped,
    // while one of 5000000123 ns passes.
    const bool fine = e.Id.ModifiedNs % kSecond != 0 || e.Id.ChangedNs % kSecond != 0;
    if (fine && FileIdentityOf(path) == e.Id) KeepIfSettled(path, e, settled);
  }
  written_.clear();
  // With no file name, or nothing new since the last save, nothing is written.
  if (fileName_.empty() || !changed_) return;
  std::string text = kHeader;
  text.reserve(entries_.size() * 96);
  for (const auto& [path, e] : entries_) {
    text += std::to_string(e.Id.Device) + ' ' + std::to_string(e.Id.Inode) + ' ' + std::to_string(e.Id.Size) + ' ' +
            std::to_string(e.Id.ModifiedNs) + ' ' + std::to_string(e.Id.ChangedNs) + ' ' + std::to_string(e.Crc) + ' ' +
            path + '\n';
  }
  try {
    WriteFileAtomic(fileName_, text);
    // changed_ stays set on a failed write, so a later Save tries again.
    changed_ = false;
  } catch (const std::exception&) {
  }
}
