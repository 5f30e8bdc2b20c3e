#pragma once
// The S3 connection test of the settings pages, UI-free: one signed
// listing of at most one object under the address's prefix, with the
// settings' endpoint, address form, region, keys, CA file and proxy. The
// pages show the outcome as they show the FTP test's.
#include <functional>
#include <string>

#include "net/FtpLoginTest.h"

class TServerSettings;

// address: "s3://bucket/prefix". Success: ConnectionTestOk. Anything that
// fails (an invalid address or endpoint, missing keys, no connection, an
// untrusted certificate, a refused proxy login, a wrong secret, an unknown
// key or bucket) is no exception: ConnectionTestFailed with the reason as
// its nested message. The secret appears in no message. `status` hears
// what is tested (may be empty).
TFtpTestResult S3ConnectionTest(const std::string& address, const TServerSettings& settings, int timeoutSeconds,
                                const std::function<void(const TMessage&)>& status);
