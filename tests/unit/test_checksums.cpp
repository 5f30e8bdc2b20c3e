// CRC-32 checksums, trust checksums and the file measurements of outlines.
#include <gtest/gtest.h>

#include <chrono>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "model/NorvexUpdScript.h"
#include "persistence/DateUtil.h"
#include "codec/ChecksumCache.h"
#include "codec/aCRC32.h"

namespace fs = std::filesystem;

namespace {

std::string TempFile(const std::string& name, const std::string& bytes) {
  fs::path p = fs::temp_directory_path() / ("nvx_crc_" + std::to_string(::getpid()) + "_" + name);
  std::ofstream(p, std::ios::binary) << bytes;
  return p.string();
}

TEST(Crc32, KnownValues) {
  EXPECT_EQ(Crc32Update(0xFFFFFFFFu, "123456789", 9) ^ 0xFFFFFFFFu, 0xCBF43926u);
  // Split updates give the same register as one.
  uint32_t st = Crc32Update(0xFFFFFFFFu, "1234", 4);
  EXPECT_EQ(Crc32Update(st, "56789", 5) ^ 0xFFFFFFFFu, 0xCBF43926u);

  EXPECT_EQ(StringCrc32("123456789"), -873187034);
  EXPECT_EQ(StringCrc32("a"), -390611389);  // E8B7BE43
  EXPECT_EQ(StringCrc32(""), 0);
  EXPECT_EQ(StringCrc32(std::string(65536, 'x')), 0);  // only length mod 65536 bytes count
  EXPECT_EQ(StringCrc32(std::string(65537, 'a')), StringCrc32("a"));
  // Texts count as their Windows-1252 bytes: "ä" is the single byte E4.
  const char e4 = '\xE4';
  EXPECT_EQ(static_cast<uint32_t>(StringCrc32("ä")), Crc32Update(0xFFFFFFFFu, &e4, 1) ^ 0xFFFFFFFFu);
  EXPECT_EQ(ChecksumText(-873187034), "-873187034");
}

TEST(Crc32, Files) {
  std::string digits = TempFile("digits", "123456789");
  std::string empty = TempFile("empty", "");
  EXPECT_EQ(FileCrc32(digits), -873187034);
  EXPECT_EQ(FileCrc32(empty), 0);
  EXPECT_EQ(FileCrc32(digits + ".missing"), 0);
  EXPECT_EQ(FileCrc32(fs::temp_directory_path().string()), 0);

  // Larger than one 65520-byte block, and open for writing elsewhere.
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  std::string bigFile = TempFile("big", big);
  std::ofstream writer(bigFile, std::ios::binary | std::ios::app);
  EXPECT_EQ(static_cast<uint32_t>(FileCrc32(bigFile)),
            Crc32Update(0xFFFFFFFFu, big.data(), big.size()) ^ 0xFFFFFFFFu);
  for (auto& f : {digits, empty, bigFile}) fs::remove(f);
}

// The remembered checksum is used only while the file keeps its identity;
// what is kept survives in the cache file, and a damaged cache file costs
// reads, never a wrong value.
TEST(ChecksumCache, RemembersUnchangedFilesOnly) {
  const fs::path dir = fs::temp_directory_path() / ("nvx_cache_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "a.bin").string(), store = (dir / "Checksums.cache").string();
  std::ofstream(file, std::ios::binary) << "123456789";
  {
    TChecksumCache cache(store, 0);
    EXPECT_EQ(cache.Crc32(file), -873187034);
    EXPECT_EQ(cache.Crc32(file), -873187034);
    EXPECT_EQ(cache.Reads(), 1);
    EXPECT_EQ(cache.Hits(), 1);
    EXPECT_EQ(cache.Crc32IfSize(file, 8), std::nullopt);  // another size: not read
    EXPECT_EQ(cache.Crc32((dir / "missing").string()), std::nullopt);
    EXPECT_EQ(cache.Crc32(dir.string()), std::nullopt);
    cache.Save();
  }
  {
    TChecksumCache cache(store, 0);  // from the file
    EXPECT_EQ(cache.Crc32IfSize(file, 9), -873187034);
    EXPECT_EQ(cache.Reads(), 0);
    std::ofstream(file, std::ios::binary | std::ios::app) << "0";  // written again: read again
    EXPECT_EQ(cache.Crc32(file), FileCrc32(file));
    EXPECT_EQ(cache.Reads(), 1);
  }
  {
    // A file changed a moment ago may change again within its time stamp:
    // never kept.
    TChecksumCache cache(store);
    cache.Crc32(file);
    cache.Crc32(file);
    EXPECT_EQ(cache.Hits(), 0);
  }
  {
    // A file this program wrote is kept with the checksum of what it wrote,
    // unless it changed after writing or has not settled yet.
    const std::string kept = (dir / "kept.bin").string(), changed = (dir / "changed.bin").string(),
                      fresh = (dir / "fresh.bin").string();
    for (const std::string& f : {kept, changed, fresh}) {
      std::ofstream(f, std::ios::binary) << "123456789";
      // A time of its own, finer than a second (as the file systems here give).
      fs::last_write_time(f, fs::file_time_type::clock::now() - std::chrono::hours(1) + std::chrono::nanoseconds(123));
    }
    TChecksumCache cache(store, 0);
    cache.Written(kept, -873187034);
    cache.Written(changed, -873187034);
    std::ofstream(changed, std::ios::binary | std::ios::app) << "0";
    cache.Save();
    TChecksumCache settling(store);  // changed this very moment
    settling.Written(fresh, -873187034);
    settling.Save();
    TChecksumCache again(store, 0);
    EXPECT_EQ(again.Crc32(kept), -873187034);
    EXPECT_EQ(again.Reads(), 0);
    EXPECT_EQ(again.Crc32(changed), FileCrc32(changed));
    EXPECT_EQ(again.Crc32(fresh), -873187034);
    EXPECT_EQ(again.Reads(), 2);
  }
  for (const char* damaged : {"garbage\n1 2 3", "NorvexAdmin checksums 1\n1 2 x 4\n5 6", "NorvexAdmin checksums 1\n"}) {
    std::ofstream(store, std::ios::binary | std::ios::trunc) << damaged;
    TChecksumCache cache(store, 0);
    EXPECT_EQ(cache.Crc32(file), FileCrc32(file));
    EXPECT_EQ(cache.Reads(), 1);
  }
  fs::remove_all(dir);
}

TEST(Crc32, TrustChecksumsFollowTheExchangeRule) {
  TUpdateScript s;
  TVendor* v = s.Vendors()->Add();
  v->SetUniqueId("{ABC}");
  v->SetName("ACME Müller");
  v->Descriptions()->Add("7=Werkzeuge");
  v->SetHomepage("http://ACME");
  EXPECT_EQ(v->VendorTrustChecksum(),
            StringCrc32("{abc}acme müller7=werkzeuge\r\nhttp://acme"));

  TProgram* p = v->Programs()->Add();
  p->SetUniqueId("{P}");
  p->SetUpdateUrl("http://Host/U");
  p->SetName("Tool");
  p->Descriptions()->Add("9=Tools");
  EXPECT_EQ(p->ProgramTrustChecksum(), StringCrc32("{p}http://host/uhttp://host/utool9=tools\r\n"));
  EXPECT_EQ(TrustLowerCase("ÄÖÜ ŠŽŸ"), "äöü šžÿ");
}

TEST(FileMeasures, DateRoundsDownToEvenSecondsAndSize) {
  std::string f = TempFile("dated", "hello");
  DateTimeParts p;
  p.year = 2024, p.month = 3, p.day = 5, p.hour = 13, p.minute = 0, p.second = 1;
  TDateTime local;
  ASSERT_TRUE(TryEncodeDateTime(p, local));
  struct utimbuf times {};
  times.actime = times.modtime = static_cast<time_t>(UnixFromLocalDateTime(local));
  ASSERT_EQ(utime(f.c_str(), &times), 0);
  DateTimeParts got = DecodeDateTime(FileDate(f));
  EXPECT_EQ(got.hour, 13);
  EXPECT_EQ(got.minute, 0);
  EXPECT_EQ(got.second, 0);
  EXPECT_EQ(got.day, 5);
  EXPECT_EQ(FileSizeOf(f), 5);
  EXPECT_EQ(FileDate(f + ".missing"), 0);
  EXPECT_EQ(FileSizeOf(f + ".missing"), 0);
  EXPECT_EQ(FileSizeOf(fs::temp_directory_path().string()), 0);
  fs::remove(f);
}

}  // namespace
