#pragma once
// The object store of the S3 tests (S3Server.h) started once per test
// program. Without the packages the tests skip and say which are missing.
#include <gtest/gtest.h>

#include "S3Server.h"

namespace s3test {

// The one server of the test program.
inline S3Server& Server() {
  static S3Server server;
  return server;
}

class S3Environment : public ::testing::Environment {
 public:
  void SetUp() override { Server().Start(); }
  void TearDown() override { Server().Stop(); }
};

// In a test's SetUp: skips when the packages are missing, fails when the
// server did not start for another reason.
#define NVX_REQUIRE_S3()                                                            \
  do {                                                                              \
    if (!s3test::Server().Up()) {                                                   \
      if (s3test::Server().Missing.find("missing:") != std::string::npos)           \
        GTEST_SKIP() << "object store not installed: " << s3test::Server().Missing; \
      FAIL() << "the object store did not start:\n" << s3test::Server().Missing;    \
    }                                                                               \
  } while (0)

}  // namespace s3test
