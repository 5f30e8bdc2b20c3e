// The S3 client against a real object store on 127.0.0.1: objects, listings
// over several pages, streamed reads, multipart uploads by hand and through
// the pool, a stop in the middle, refused logins and an untrusted
// certificate.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "S3ServerSupport.h"
#include "base/Messages.h"
#include "net/S3Client.h"

using s3test::Server;
namespace fs = std::filesystem;

namespace {

// AddGlobalTestEnvironment hands the environment to gtest, which owns it and sets it up before any
// test in the binary runs.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new s3test::S3Environment);

// Produces the same bytes for the same size and seed from a xorshift generator, so a test can
// compare what it reads back against a fresh call instead of keeping a copy. A different seed
// gives different contents.
std::string Pattern(size_t size, int seed) {
  std::string s(size, '\0');
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed);
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Only the low byte of each state goes into the string.
    c = static_cast<char>(x);
  }
  return s;
}

void WriteFile(const fs::path& p, const std::string& data) {
  // Truncating gives an empty file for empty data, as the "three" case below needs.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

class S3Client : public ::testing::Test {
 protected:
  void SetUp() override {
    NVX_REQUIRE_S3();
    // Each test writes under a prefix built from its own name, so listings in one test do not pick
    // up objects written by another.
    prefix = std::string("client/") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
  }
  TS3Login Login() const { return Server().Login(); }
  std::string prefix;
  testsupport::TempDir tmp;
};

TEST_F(S3Client, ObjectsAndListingsOverSeveralPages) {
  TS3Client c(Login());
  // With three matching keys and two per page, List has to fetch a second page and join the
  // results.
  c.ListPageSize = 2;
  c.Put(prefix + "a.txt", "alpha");
  c.Put(prefix + "b c+d.txt", "");  // a key that needs encoding, an empty body
  c.Put(prefix + "sub/e.bin", Pattern(70000, 1));
  // It shares "client/" but not the per-test prefix, so it must stay out of the listing.
  c.Put("client/other", "outside the prefix");

  const std::vector<TS3Object> all = c.List(prefix);
  // The index checks rely on key order: "a.txt" sorts before "b c+d.txt", which sorts before
  // "sub/e.bin".
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].Key, prefix + "a.txt");
  EXPECT_EQ(all[0].Size, 5);
  EXPECT_EQ(all[1].Key, prefix + "b c+d.txt");
  EXPECT_EQ(all[2].Size, 70000);
  // The second argument caps the reply size that is accepted; 1 << 20 is well above the 70000-byte
  // object.
  EXPECT_EQ(c.Get(prefix + "sub/e.bin", 1 << 20), Pattern(70000, 1));
  EXPECT_EQ(c.Head(prefix + "a.txt"), 5);

  c.Delete(prefix + "a.txt");
  c.Delete(prefix + "a.txt");  // absent: no error
  // Head reports an absent object as -1 rather than throwing, unlike Get just below.
  EXPECT_EQ(c.Head(prefix + "a.txt"), -1);
  try {
    c.Get(prefix + "a.txt", 100);
    FAIL() << "a missing object was read";
  } catch (const ES3Error& e) {
    EXPECT_EQ(e.Status, 404);
  }
  // A reply larger than asked for is refused, not cut.
  EXPECT_THROW(c.Get(prefix + "sub/e.bin", 1000), ES3Error);
}

// A streamed read hands an object over in pieces far smaller than the
// object, and ends as soon as the receiver has seen enough; the client
// goes on working after that.
TEST_F(S3Client, StreamedReadComesInPiecesAndEndsWhenTheReceiverSaysSo) {
  TS3Client c(Login());
  // 6 << 20 bytes is six times the 1 << 20 bound that every single piece must stay under.
  const std::string data = Pattern(6 << 20, 4);
  c.Put(prefix + "big", data);

  std::string got;
  size_t largest = 0;
  EXPECT_TRUE(c.GetTo(prefix + "big", static_cast<int64_t>(data.size()), [&](const char* p, size_t n) {
    got.append(p, n);
    largest = std::max(largest, n);
    return true;
  }));
  EXPECT_TRUE(got == data);
  EXPECT_LE(largest, size_t{1} << 20);

  size_t seen = 0;
  // The receiver refuses the very first piece, so GetTo must report false and deliver less than
  // the whole object.
  EXPECT_FALSE(c.GetTo(prefix + "big", static_cast<int64_t>(data.size()), [&](const char*, size_t n) {
    seen += n;
    return false;
  }));
  EXPECT_LT(seen, data.size());
  // What the receiver throws reaches the caller (not through curl).
  EXPECT_THROW(c.GetTo(prefix + "big", static_cast<int64_t>(data.size()),
                       [](const char*, size_t) -> bool { throw std::runtime_error("receiver failed"); }),
               std::runtime_error);
  // A full Get after the refused and the thrown reads shows the client still works.
  EXPECT_TRUE(c.Get(prefix + "big", data.size()) == data);

  auto ignore = [](const char*, size_t) { return true; };
  try {
    c.GetTo(prefix + "missing", 100, ignore);
    FAIL() << "a missing object was read";
  } catch (const ES3Error& e) {
    EXPECT_EQ(e.Status, 404);
  }
  // Larger than allowed: an error, not a cut object taken for whole.
  EXPECT_THROW(c.GetTo(prefix + "big", 1 << 20, ignore), ES3Error);
}

TEST_F(S3Client, VirtualHostedStyle) {
  // The bucket in the host name: curl takes every "*.localhost" for this
  // computer, and the gateway knows "localhost" as its domain.
  TS3Login l = Login();
  // Port is appended as text. Setting PathStyle to false moves the bucket into the host name of
  // this endpoint.
  l.Endpoint = "http://localhost:" + Server().Port;
  l.PathStyle = false;
  TS3Client c(l);
  c.Put(prefix + "v.txt", "virtual");
  EXPECT_EQ(c.Get(prefix + "v.txt", 100), "virtual");
  ASSERT_EQ(c.List(prefix).size(), 1u);
  // The same object seen by path.
  EXPECT_EQ(TS3Client(Login()).Get(prefix + "v.txt", 100), "virtual");
}

TEST_F(S3Client, MultipartByHandCompletedAndAborted) {
  TS3Client c(Login());
  // Every part but the last must be at least kS3MinPartSize, so the first part is exactly that
  // size and the small 1000-byte part goes last.
  const std::string first = Pattern(kS3MinPartSize, 2), second = Pattern(1000, 3);
  const std::string id = c.CreateMultipart(prefix + "big");
  // CompleteMultipart takes each part number mapped to the tag UploadPart returned for it.
  std::map<int, std::string> parts;
  parts[1] = c.UploadPart(prefix + "big", id, 1, first);
  parts[2] = c.UploadPart(prefix + "big", id, 2, second);
  // Before completion the upload is still listed as open under the prefix.
  const std::vector<TS3Upload> open = c.ListMultipartUploads(prefix);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].UploadId, id);
  c.CompleteMultipart(prefix + "big", id, parts);
  EXPECT_EQ(c.Get(prefix + "big", 16 << 20), first + second);

  const std::string other = c.CreateMultipart(prefix + "dropped");
  c.UploadPart(prefix + "dropped", other, 1, "x");
  // After the abort, neither an open upload nor an object may remain.
  c.AbortMultipart(prefix + "dropped", other);
  EXPECT_TRUE(c.ListMultipartUploads(prefix).empty());
  EXPECT_EQ(c.Head(prefix + "dropped"), -1);
}

TEST_F(S3Client, PoolSendsSmallAndMultipartFilesOnSeveralConnections) {
  // One connection runs the pool serially; three let files and parts go in parallel.
  for (int connections : {1, 3}) {
    SCOPED_TRACE(connections);
    TS3Client c(Login());
    c.Connections = connections;
    // With threshold and part size at the minimum, "big" goes up in three parts: two full parts
    // and a last part of 12345 bytes.
    c.MultipartThreshold = kS3MinPartSize;
    c.PartSize = kS3MinPartSize;
    // Each round uses its own subprefix so the second round's checks do not see the first round's
    // objects.
    const std::string p = prefix + std::to_string(connections) + "/";
    std::map<std::string, std::string> files{{"one", Pattern(10, 4)},
                                             {"big", Pattern(2 * kS3MinPartSize + 12345, 5)},
                                             {"two", Pattern(300000, 6)},
                                             {"three", ""}};
    std::vector<std::string> stored;
    int64_t lastDone = 0, lastTotal = 0;
    c.OnStored = [&](const std::string& key) { stored.push_back(key); };
    // Progress must never go backwards or pass its total, whichever file or part reports it.
    c.OnProgress = [&](int64_t done, int64_t total) {
      EXPECT_GE(done, lastDone);
      EXPECT_LE(done, total);
      lastDone = done;
      lastTotal = total;
    };
    for (const auto& [name, data] : files) {
      WriteFile(tmp.path() / name, data);
      c.Queue((tmp.path() / name).string(), p + name);
    }
    c.Drain();
    EXPECT_EQ(stored.size(), files.size());
    // The total is the sum of all four files: 10 + (2 * kS3MinPartSize + 12345) + 300000 + 0.
    EXPECT_EQ(lastTotal, 2 * kS3MinPartSize + 12345 + 300010);
    EXPECT_EQ(lastDone, lastTotal);
    for (const auto& [name, data] : files) EXPECT_EQ(c.Get(p + name, 32 << 20), data) << name;
    // Every multipart upload the pool opened must have been completed.
    EXPECT_TRUE(c.ListMultipartUploads(p).empty());
  }
}

TEST_F(S3Client, StopEndsTheTransfersAndAbandonRemovesTheParts) {
  TS3Client c(Login());
  c.MultipartThreshold = kS3MinPartSize;
  c.PartSize = kS3MinPartSize;
  c.Connections = 2;
  WriteFile(tmp.path() / "big", Pattern(3 * kS3MinPartSize, 7));
  // Stops as soon as any byte is reported sent: the upload cannot be
  // completed before that is looked at.
  bool sent = false;
  c.OnProgress = [&](int64_t done, int64_t) { sent = sent || done > 0; };
  // Once a byte is reported sent, the client finds the stop request and Drain ends with
  // ES3Stopped.
  c.StopRequested = [&] { return sent; };
  EXPECT_THROW(
      {
        c.Queue((tmp.path() / "big").string(), prefix + "big");
        c.Drain();
      },
      ES3Stopped);
  // The stop request is cleared so the cleanup calls below are not stopped as well.
  c.StopRequested = {};
  // The stopped multipart upload is left open on the store until it is abandoned.
  EXPECT_FALSE(c.ListMultipartUploads(prefix).empty());
  // Abandon must give an empty result here; the next two checks confirm that nothing open and no
  // object remain.
  EXPECT_TRUE(c.Abandon().empty());
  EXPECT_TRUE(c.ListMultipartUploads(prefix).empty());
  EXPECT_EQ(c.Head(prefix + "big"), -1);
}

TEST_F(S3Client, RefusedLoginsSayWhy) {
  struct Case {
    const char* name;
    std::string access, secret, bucket;
    TMessageId expected;
  } cases[] = {
      {"wrong secret", Server().Access, "not-the-secret", Server().Bucket, TMessageId::S3SignatureRefused},
      {"unknown key", "NOSUCHKEY", Server().Secret, Server().Bucket, TMessageId::S3AccessKeyUnknown},
      {"no bucket", Server().Access, Server().Secret, "no-such-bucket", TMessageId::S3NoSuchBucket},
  };
  // Each case changes one field of a working login, so the message id has to name that particular
  // refusal.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TS3Login l = Login();
    l.AccessKeyId = k.access;
    l.SecretKey = k.secret;
    l.Bucket = k.bucket;
    TS3Client c(l);
    try {
      c.Check();
      FAIL() << "accepted";
    } catch (const ES3Error& e) {
      EXPECT_EQ(e.Message().Id, k.expected) << e.what();
      // Two of the cases send the real secret, and the error text must not contain it.
      EXPECT_EQ(std::string(e.what()).find(Server().Secret), std::string::npos);
    }
    // The pool says the same for a file.
    WriteFile(tmp.path() / "f", "data");
    c.Connections = 1;
    try {
      // An upload through the pool must raise the same message id from Drain.
      c.Queue((tmp.path() / "f").string(), prefix + "f");
      c.Drain();
      FAIL() << "accepted";
    } catch (const ES3Error& e) {
      EXPECT_EQ(e.Message().Id, k.expected) << e.what();
    }
  }
}

TEST_F(S3Client, CertificateMustBeTrusted) {
  TS3Login l = Login();
  // Without a CaFile, Check has to fail with the certificate message id and text that mentions the
  // certificate.
  l.Endpoint = Server().TlsEndpoint();
  {
    TS3Client c(l);
    try {
      c.Check();
      FAIL() << "an untrusted certificate was accepted";
    } catch (const ES3Error& e) {
      EXPECT_EQ(e.Message().Id, TMessageId::S3CertificateUntrusted);
      EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
    }
  }
  // Naming the server's own certificate as CA file makes the same endpoint accepted.
  l.CaFile = Server().Cert;
  TS3Client c(l);
  c.Put(prefix + "over-tls", "secure");
  EXPECT_EQ(c.Get(prefix + "over-tls", 100), "secure");
}

TEST(S3Address, EndpointsAndEncoding) {
  // Only an http or https scheme with a host, an optional port and an optional trailing slash is
  // accepted. A bare host, a path, user info or another scheme is refused.
  EXPECT_TRUE(ValidS3Endpoint("https://s3.example.com"));
  EXPECT_TRUE(ValidS3Endpoint("http://127.0.0.1:9000/"));
  EXPECT_FALSE(ValidS3Endpoint("s3.example.com"));
  EXPECT_FALSE(ValidS3Endpoint("https://host/path"));
  EXPECT_FALSE(ValidS3Endpoint("https://user@host"));
  EXPECT_FALSE(ValidS3Endpoint("ftp://host"));
  // With true, "/" and "~" stay as they are while space and "+" are percent-encoded. With false,
  // "/" is encoded too.
  EXPECT_EQ(S3Encode("a b/c+d~e", true), "a%20b/c%2Bd~e");
  EXPECT_EQ(S3Encode("a/b", false), "a%2Fb");
}

}  // namespace
