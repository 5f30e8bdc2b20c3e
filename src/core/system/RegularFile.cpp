/*
 * Reading on top of TRegularFile: a std::streambuf that serves istream reads from its own buffer,
 * and a reader of whole files with a size limit. The stream buffer keeps bufStart_, the file
 * offset of the buffer's first byte, so tellg and short seeks are answered without a system call.
 * Every refill or direct read must add what the buffer held to bufStart_ before resetting it. A
 * failed read throws EFileError, which the stream catches, setting its bad state.
 */
#include "RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>

#include "base/FileUtil.h"

TRegularFileBuf::TRegularFileBuf(TRegularFile& file, size_t bufferSize) : file_(file), buf_(bufferSize) {
  // The get area starts empty, so the first read calls underflow.
  setg(buf_.data(), buf_.data(), buf_.data());
}

std::ptrdiff_t TRegularFileBuf::ReadChecked(char* into, size_t size) {
  const std::ptrdiff_t n = file_.Read(into, size);
  // The stream catches it and turns bad, as for any failing read.
  if (n < 0) throw EFileError(std::string("Lesefehler: ") + std::strerror(errno));
  return n;
}

TRegularFileBuf::int_type TRegularFileBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // After a full 64 KiB buffer starting at 0 has been used, bufStart_ moves to 65536 before the
  // refill.
  bufStart_ += static_cast<uint64_t>(egptr() - eback());
  const std::ptrdiff_t n = ReadChecked(buf_.data(), buf_.size());
  setg(buf_.data(), buf_.data(), buf_.data() + n);
  return n == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

std::streamsize TRegularFileBuf::xsgetn(char* s, std::streamsize n) {
  // What is already buffered is handed out first.
  std::streamsize done = std::min<std::streamsize>(n, egptr() - gptr());
  std::memcpy(s, gptr(), static_cast<size_t>(done));
  gbump(static_cast<int>(done));
  // Large reads go straight into the caller's buffer.
  while (done < n) {
    // Requests smaller than the buffer refill it; larger ones bypass it.
    if (static_cast<size_t>(n - done) < buf_.size()) {
      if (traits_type::eq_int_type(underflow(), traits_type::eof())) break;
      const std::streamsize take = std::min<std::streamsize>(n - done, egptr() - gptr());
      std::memcpy(s + done, gptr(), static_cast<size_t>(take));
      gbump(static_cast<int>(take));
      done += take;
      continue;
    }
    // The buffer is emptied before the direct read, so bufStart_ plus the bytes read equals the
    // file offset and tellg stays right.
    bufStart_ += static_cast<uint64_t>(egptr() - eback());
    setg(buf_.data(), buf_.data(), buf_.data());
    const std::ptrdiff_t got = ReadChecked(s + done, static_cast<size_t>(n - done));
    if (got == 0) break;
    bufStart_ += static_cast<uint64_t>(got);
    done += got;
  }
  return done;
}

TRegularFileBuf::pos_type TRegularFileBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                   std::ios_base::openmode which) {
  const auto current = static_cast<off_type>(bufStart_ + static_cast<uint64_t>(gptr() - eback()));
  // tellg comes here with cur and 0, and is answered without moving anything.
  if (dir == std::ios_base::cur && off == 0) return pos_type(current);  // tellg
  off_type target = off;
  if (dir == std::ios_base::cur)
    target += current;
  else if (dir == std::ios_base::end)
    target += static_cast<off_type>(file_.Size());
  return seekpos(pos_type(target), which);
}

TRegularFileBuf::pos_type TRegularFileBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  // Output seeks and negative targets fail with -1.
  if (!(which & std::ios_base::in) || off_type(pos) < 0) return pos_type(off_type(-1));
  const auto target = static_cast<uint64_t>(off_type(pos));
  // Inside the buffer: no system call.
  if (target >= bufStart_ && target <= bufStart_ + static_cast<uint64_t>(egptr() - eback())) {
    setg(eback(), eback() + (target - bufStart_), egptr());
    return pos;
  }
  if (!file_.Seek(target)) return pos_type(off_type(-1));
  bufStart_ = target;
  setg(buf_.data(), buf_.data(), buf_.data());
  return pos;
}

// Open failures are turned into EFileError messages by kind.
std::string ReadRegularFile(const std::string& fileName, size_t maxSize) {
  TRegularFile file;
  if (!file.Open(fileName)) {
    switch (file.Failure()) {
      case TRegularFile::TFailure::Missing:
        throw EFileError("Datei nicht gefunden: " + fileName);
      case TRegularFile::TFailure::Directory:
        throw EFileError("Ist ein Ordner: " + fileName);
      case TRegularFile::TFailure::NotRegular:
        throw EFileError("Keine reguläre Datei: " + fileName);
      default:
        throw EFileError("Datei kann nicht geöffnet werden: " + fileName);
    }
  }
  // The size at the open is checked first, before reading, so an oversized file is refused without
  // reading it.
  if (file.Size() > maxSize) throw EFileTooLarge("Datei ist zu groß: " + fileName);
  std::string data;
  data.reserve(static_cast<size_t>(file.Size()));
  char buf[65536];
  for (;;) {
    const std::ptrdiff_t n = file.Read(buf, sizeof buf);
    if (n < 0) throw EFileError("Lesefehler: " + fileName);
    if (n == 0) break;
    // It may have grown since the open.
    if (data.size() + static_cast<size_t>(n) > maxSize) throw EFileTooLarge("Datei ist zu groß: " + fileName);
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}
