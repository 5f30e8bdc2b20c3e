/*
 * Opens an existing file for sequential reading through the Windows API, keeps its handle and
 * size, and reads or seeks within it; Read and Seek only act after a successful Open. On failure
 * Open sets both errno and failure_, telling a directory, a missing file, a handle that is no disk
 * file and other errors apart. Close resets handle_ and size_ and runs first in every Open, so
 * reopening releases the previous handle. FileIdentityOf gives no identity here.
 */
#include <windows.h>

#include <cerrno>

#include "RegularFile.h"
#include "base/FileUtil.h"

namespace {

// Maps a Win32 error to the nearest errno value; every code not listed, including unknown ones,
// becomes EIO.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    default:
      return EIO;
  }
}

}  // namespace

bool TRegularFile::Open(const std::string& fileName) {
  Close();
  failure_ = TFailure::None;
  const std::filesystem::path path = U8Path(fileName);
  // Read-only, but sharing read, write and delete so other programs may keep changing or removing
  // the file while it is open; OPEN_EXISTING never creates one.
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A directory cannot be opened as a file; its attributes tell that case apart from a real open
    // error, whose code was saved first because this call may overwrite it.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      failure_ = TFailure::Directory;
      errno = EISDIR;
    } else {
      errno = ErrnoOf(error);
      failure_ = errno == ENOENT ? TFailure::Missing : TFailure::Other;
    }
    return false;
  }
  LARGE_INTEGER size{};
  // A pipe or a console is no disk file.
  if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileSizeEx(h, &size)) {
    ::CloseHandle(h);
    failure_ = TFailure::NotRegular;
    errno = EINVAL;
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  size_ = static_cast<uint64_t>(size.QuadPart);
  return true;
}

std::ptrdiff_t TRegularFile::Read(void* buffer, size_t size) {
  if (handle_ == kNone) {
    errno = EBADF;
    return -1;
  }
  // A single ReadFile takes at most 0x40000000 bytes, so a larger request returns a short count
  // and the caller reads again; 0 for a non-zero size means end of file.
  DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, want, &got, nullptr)) {
    errno = ErrnoOf(::GetLastError());
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

bool TRegularFile::Seek(uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  // False without an open handle; the offset always counts from the start of the file.
  return handle_ != kNone && ::SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), to, nullptr, FILE_BEGIN);
}

void TRegularFile::Close() {
  if (handle_ == kNone) return;
  ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNone;
  size_ = 0;
}

std::optional<TFileIdentity> FileIdentityOf(const std::string&) { return std::nullopt; }
