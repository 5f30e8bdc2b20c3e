/*
 * POSIX side of TRegularFile: opens without blocking, checks with fstat on the same descriptor
 * that the object opened is a regular file, then makes reads blocking again. Open and Read retry
 * when a signal interrupts them. FileIdentityOf stats the path on its own and says nothing about a
 * file already open.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "RegularFile.h"
#include "base/FileUtil.h"

bool TRegularFile::Open(const std::string& fileName) {
  Close();
  failure_ = TFailure::None;
  const std::filesystem::path path = U8Path(fileName);
  // Without O_NONBLOCK, opening a FIFO waits for a writer.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // ENOTDIR means some folder in the path is not one, which is also reported as missing.
    failure_ = errno == ENOENT || errno == ENOTDIR ? TFailure::Missing : TFailure::Other;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // close may change errno, so fstat's reason is saved and put back for the caller.
    const int err = errno;
    ::close(fd);
    errno = err;
    failure_ = TFailure::Other;
    return false;
  }
  // The test is on the open descriptor, so the type checked is that of the object actually opened.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    const bool folder = S_ISDIR(st.st_mode);
    failure_ = folder ? TFailure::Directory : TFailure::NotRegular;
    errno = folder ? EISDIR : EINVAL;
    return false;
  }
  // Reads of a regular file wait for the disk like any other.
  const int flags = ::fcntl(fd, F_GETFL);
  // If F_GETFL fails, the descriptor stays non-blocking.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  handle_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

std::ptrdiff_t TRegularFile::Read(void* buffer, size_t size) {
  if (handle_ == kNone) {
    errno = EBADF;
    return -1;
  }
  ssize_t n;
  do {
    n = ::read(static_cast<int>(handle_), buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool TRegularFile::Seek(uint64_t offset) {
  return handle_ != kNone && ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

void TRegularFile::Close() {
  if (handle_ == kNone) return;
  ::close(static_cast<int>(handle_));
  handle_ = kNone;
  // failure_ is kept after Close and is reset only by the next Open.
  size_ = 0;
}

std::optional<TFileIdentity> FileIdentityOf(const std::string& fileName) {
  struct stat st {};
  // stat follows symbolic links; each time below is seconds times 10^9 plus nanoseconds.
  if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  TFileIdentity id;
  id.Device = static_cast<uint64_t>(st.st_dev);
  id.Inode = static_cast<uint64_t>(st.st_ino);
  id.Size = static_cast<uint64_t>(st.st_size);
  id.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id.ChangedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return id;
}
