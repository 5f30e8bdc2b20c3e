#pragma once
// The object store of the S3 tests: a one-node RADOS gateway
// (tests/support/s3server/s3server.sh) in a folder of its own, HTTP and
// HTTPS on free ports of 127.0.0.1, one user and one bucket. Free of any
// test framework: the GoogleTest programs (S3ServerSupport.h), the Qt tests
// and the benchmarks start it alike.
#include <memory>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "net/S3Client.h"

namespace s3test {

namespace fs = std::filesystem;

struct S3Server {
  std::string Port, TlsPort, Access, Secret, Bucket, Cert;
  std::string Missing;  // why it is not there
  std::unique_ptr<testsupport::TempDir> Dir;

  bool Up() const { return !Port.empty(); }
  std::string Endpoint() const { return "http://127.0.0.1:" + Port; }
  std::string TlsEndpoint() const { return "https://127.0.0.1:" + TlsPort; }
  TS3Login Login(const std::string& secret = {}) const {
    TS3Login l;
    l.Endpoint = Endpoint();
    l.PathStyle = true;
    l.Bucket = Bucket;
    l.AccessKeyId = Access;
    l.SecretKey = secret.empty() ? Secret : secret;
    return l;
  }

  static std::string Script() { return std::string(NORVEX_SOURCE_DIR) + "/tests/support/s3server/s3server.sh"; }

  void Start() {
    Dir = std::make_unique<testsupport::TempDir>();
    int rc = 0;
    const std::string out =
        testsupport::Shell("bash '" + Script() + "' start '" + Dir->path().string() + "' 2>&1", &rc);
    if (rc != 0) {
      Missing = out;
      return;
    }
    // The last line says where it listens.
    const size_t line = out.starts_with("PORT=") ? 0 : out.rfind("\nPORT=") + 1;
    std::istringstream in(out.substr(line));
    std::string field;
    while (in >> field) {
      const size_t eq = field.find('=');
      const std::string name = field.substr(0, eq), value = field.substr(eq + 1);
      if (name == "PORT") Port = value;
      if (name == "TLSPORT") TlsPort = value;
      if (name == "ACCESS") Access = value;
      if (name == "SECRET") Secret = value;
      if (name == "BUCKET") Bucket = value;
      if (name == "CERT") Cert = value;
    }
  }
  void Stop() {
    if (Dir) testsupport::Shell("bash '" + Script() + "' stop '" + Dir->path().string() + "' 2>&1");
    Dir.reset();
  }
};

}  // namespace s3test
