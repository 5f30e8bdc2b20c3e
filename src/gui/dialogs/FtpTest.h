#pragma once
// Runs an FTP connection test for a page or dialog and reports the outcome
// in message boxes; the status texts of the client go to `status`. An
// "s3://bucket/prefix" address is tested against object storage with the
// input's settings (S3ConnectionTest).

#include <QString>
#include <functional>
#include <string>

#include "release/FtpConnectionTest.h"

class QWidget;

// Shows "Verbindungstest war erfolgreich." or the failure with the
// server's login reply; client errors propagate as exceptions.
void RunFtpConnectionTest(QWidget* parent, const TFtpConnectionTestInput& input,
                          const std::function<void(const QString&)>& status);
