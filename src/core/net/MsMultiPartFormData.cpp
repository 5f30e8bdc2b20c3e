/*
 * Builds a multipart/form-data body as one string: each Add call appends a part beginning with the
 * bare boundary, form fields end in CRLF, file parts end right after their data, and Tail supplies
 * the CRLF, the boundary and "--" that close the body. AddStreamHead plus Tail lets a caller send
 * a file's data from elsewhere between them.
 */
#include "MsMultiPartFormData.h"

#include <chrono>
#include <cstdio>

#include "base/FileUtil.h"

namespace {

// The boundary is 29 hyphens and 15 digits, 44 characters in all: month, day and two-digit year,
// then hours, minutes, seconds and three millisecond digits, each zero-padded.
std::string CreationBoundary() {
  // The moment of creation (UTC) down to the millisecond, as digits.
  using namespace std::chrono;
  const auto now = floor<milliseconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  // The time of day is the span since midnight of that day, split into its fields.
  const hh_mm_ss<milliseconds> time{now - day};
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02u%02u%02d%02d%02d%02d%03d", static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(date.year()) % 100,
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return std::string(29, '-') + stamp;
}

}  // namespace

TMsMultiPartFormDataStream::TMsMultiPartFormDataStream() : boundary_(CreationBoundary()) {}

TMsMultiPartFormDataStream::TMsMultiPartFormDataStream(std::string boundary) : boundary_(std::move(boundary)) {}

std::string TMsMultiPartFormDataStream::ContentType() const { return "multipart/form-data; boundary=" + boundary_; }

void TMsMultiPartFormDataStream::AddFormField(std::string_view name, std::string_view value) {
  // A field's value is followed by CRLF, so the next part's boundary starts on its own line.
  data_ += boundary_;
  data_ += "\r\nContent-Disposition: form-data; name=\"";
  data_ += name;
  data_ += "\"\r\n\r\n";
  data_ += value;
  data_ += "\r\n";
}

void TMsMultiPartFormDataStream::AddStream(std::string_view fieldName, std::string_view fileName, std::string_view data,
                                           std::string_view contentType) {
  AddStreamHead(fieldName, fileName, contentType);
  data_ += data;
}

void TMsMultiPartFormDataStream::AddStreamHead(std::string_view fieldName, std::string_view fileName,
                                               std::string_view contentType) {
  data_ += boundary_;
  data_ += "\r\nContent-Disposition: form-data; name=\"";
  data_ += fieldName;
  data_ += "\"; filename=\"";
  data_ += fileName;
  data_ += "\"\r\nContent-Type: ";
  data_ += contentType;
  data_ += "\r\n\r\n";
}

void TMsMultiPartFormDataStream::AddFile(std::string_view fieldName, const std::string& fileName,
                                         std::string_view contentType) {
  AddStream(fieldName, fileName, ReadFileBytes(fileName), contentType);
}

std::string TMsMultiPartFormDataStream::Tail() const { return "\r\n" + boundary_ + "--\r\n"; }

void TMsMultiPartFormDataStream::Finish() { data_ += Tail(); }
