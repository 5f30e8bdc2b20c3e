#pragma once
// A multipart/form-data request body built in memory, in the exact layout
// the update server component parses: every part starts with the boundary
// itself (no leading "--" or line break), a file part carries no line
// break of its own after the data, so the file part goes last and Finish
// follows it.

#include <string>
#include <string_view>

class TMsMultiPartFormDataStream {
 public:
  // The boundary is 29 hyphens and the local creation time
  // "mmddyyhhnnsszzz".
  TMsMultiPartFormDataStream();
  // For reproducible bodies (tests).
  explicit TMsMultiPartFormDataStream(std::string boundary);

  const std::string& Boundary() const { return boundary_; }
  // "multipart/form-data; boundary=" + Boundary().
  std::string ContentType() const;

  void AddFormField(std::string_view name, std::string_view value);
  // The data byte for byte.
  void AddStream(std::string_view fieldName, std::string_view fileName, std::string_view data,
                 std::string_view contentType);
  // Only the head of a file part: its data follows from elsewhere (a file
  // sent from disk), then Tail().
  void AddStreamHead(std::string_view fieldName, std::string_view fileName, std::string_view contentType);
  // What Finish appends.
  std::string Tail() const;
  // Reads the whole file (throws EFileError when it cannot be read); the
  // file name is written as given.
  void AddFile(std::string_view fieldName, const std::string& fileName, std::string_view contentType);
  // Appends "\r\n" + boundary + "--\r\n".
  void Finish();

  const std::string& Data() const { return data_; }
  size_t Size() const { return data_.size(); }

 private:
  std::string boundary_;
  std::string data_;
};
