#pragma once
// A file opened for reading only when it is a regular file at the moment
// it is opened. The open itself never waits: a FIFO without a writer or a
// device put where a file was checked a moment earlier is refused, never
// read (a FIFO would block the open for ever, /dev/zero never ends).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

class TRegularFile {
 public:
  enum class TFailure { None, Missing, Directory, NotRegular, Other };

  TRegularFile() = default;
  ~TRegularFile() { Close(); }
  TRegularFile(const TRegularFile&) = delete;
  TRegularFile& operator=(const TRegularFile&) = delete;

  // Opens for reading while others may still read and write the file.
  // False when it is missing, cannot be opened or is no regular file;
  // Failure() says which, and errno holds the system's reason.
  bool Open(const std::string& fileName);
  bool IsOpen() const { return handle_ != kNone; }
  TFailure Failure() const { return failure_; }
  // The size at the open.
  uint64_t Size() const { return size_; }
  // Bytes read into buffer, 0 at the end of the file, -1 on a read error
  // (errno says why).
  std::ptrdiff_t Read(void* buffer, size_t size);
  bool Seek(uint64_t offset);
  void Close();

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;
  uint64_t size_ = 0;
  TFailure failure_ = TFailure::None;
};

// A stream buffer over an open TRegularFile, for code that reads
// std::istream. A read error makes the stream bad.
class TRegularFileBuf : public std::streambuf {
 public:
  explicit TRegularFileBuf(TRegularFile& file, size_t bufferSize = 64 * 1024);

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char* s, std::streamsize n) override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

 private:
  std::ptrdiff_t ReadChecked(char* into, size_t size);
  TRegularFile& file_;
  std::vector<char> buf_;
  uint64_t bufStart_ = 0;  // file offset of the buffer's first byte
};

// The whole of a regular file. Throws EFileError when it is missing, no
// regular file or cannot be read, EFileTooLarge when it is larger than
// maxSize.
std::string ReadRegularFile(const std::string& fileName, size_t maxSize = SIZE_MAX);

// What tells one state of a file from another without reading it: the
// same file (device and inode) with the same size, modification and
// change time. The change time cannot be set back by a program, so a file
// written again always gets another identity.
struct TFileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint64_t Size = 0;
  int64_t ModifiedNs = 0;
  int64_t ChangedNs = 0;
  bool operator==(const TFileIdentity&) const = default;
};
// Nothing when the path is no regular file, or where the system gives no
// such identity (Windows: never, so nothing relies on it there).
std::optional<TFileIdentity> FileIdentityOf(const std::string& fileName);
