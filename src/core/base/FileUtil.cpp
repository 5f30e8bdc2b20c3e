/*
 * Reads and writes the user's files by UTF-8 path names. Whole-file writes and copies first go to
 * a randomly numbered temporary file in the target's folder; ReplaceWith then renames it over the
 * target and removes it if the rename fails. TempFileNumber and TempPathBeside supply that
 * temporary name. Reading goes through ReadFileBytes with its size cap, and ReadTextFileUtf8 adds
 * the UTF-8 or Windows-1252 choice of TextFileToUtf8. SetAsideUnreadableFile and
 * ResolveProjectPath work on names only.
 */
#include "FileUtil.h"

#include "Cp1252.h"
#include "Utf16.h"
#include <algorithm>
#include <fstream>
#include <random>
#include <vector>

std::filesystem::path U8Path(const std::string& utf8) {
  // Building the path from a u8string makes the bytes count as UTF-8, whatever the platform's
  // native narrow encoding is.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToU8(const std::filesystem::path& path) {
  std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

std::string ReadFileBytes(const std::string& fileName, size_t maxSize) {
  std::error_code ec;
  auto path = U8Path(fileName);
  // With ec given, a failed query returns false instead of throwing, so such a file is reported as
  // not found and is not refused as a folder.
  if (!std::filesystem::exists(path, ec)) throw EFileError("Datei nicht gefunden: " + fileName);
  if (std::filesystem::is_directory(path, ec)) throw EFileError("Ist ein Ordner: " + fileName);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EFileError("Datei kann nicht geöffnet werden: " + fileName);
  std::string data;
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    std::streamsize n = in.gcount();
    if (n <= 0) break;
    // The limit is checked before each append, so data never grows past maxSize; with maxSize 100,
    // a 150-byte file throws on its first read of 150 bytes.
    if (data.size() + static_cast<size_t>(n) > maxSize) throw EFileTooLarge("Datei ist zu groß: " + fileName);
    data.append(buf, static_cast<size_t>(n));
  }
  if (in.bad()) throw EFileError("Lesefehler: " + fileName);
  return data;
}

uint32_t TempFileNumber() {
  thread_local std::mt19937 rng{std::random_device{}()};
  return rng() % 1000000;
}

namespace {

// A name for a temporary file next to the target, so the final rename
// stays inside one file system.
std::filesystem::path TempPathBeside(const std::filesystem::path& target) {
  std::filesystem::path tmp;
  std::error_code ec;
  // At most eight names are drawn. The loop stops at the first name that does not exist, and an
  // error from exists counts as not existing.
  for (int attempt = 0; attempt < 8; ++attempt) {
    tmp = target.parent_path() /
          U8Path("." + PathToU8(target.filename()) + "." + std::to_string(TempFileNumber()) + ".tmp");
    if (!std::filesystem::exists(tmp, ec)) break;
  }
  return tmp;
}

void ReplaceWith(const std::filesystem::path& tmp, const std::filesystem::path& target, const std::string& fileName) {
  std::error_code ec;
  std::filesystem::rename(tmp, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    throw EFileError("Datei kann nicht ersetzt werden: " + fileName + " (" + ec.message() + ")");
  }
}

}  // namespace

void WriteFileAtomic(const std::string& fileName, std::string_view data) {
  const auto target = U8Path(fileName);
  const auto tmp = TempPathBeside(target);
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw EFileError("Datei kann nicht angelegt werden: " + fileName);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      throw EFileError("Fehler beim Schreiben der Datei: " + fileName);
    }
  }
  ReplaceWith(tmp, target, fileName);
}

void CopyFileAtomic(const std::string& source, const std::string& target) {
  const auto dst = U8Path(target);
  const auto tmp = TempPathBeside(dst);
  std::error_code ec;
  std::filesystem::copy_file(U8Path(source), tmp, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    throw EFileError("Datei kann nicht kopiert werden: " + source + " (" + ec.message() + ")");
  }
  ReplaceWith(tmp, dst, target);
}

void CopyFileAtomic(const std::string& source, const std::string& target,
                    const std::function<void(uint64_t done, uint64_t total)>& piece,
                    const std::function<void(const char* data, size_t size)>& written) {
  const auto dst = U8Path(target);
  const auto tmp = TempPathBeside(dst);
  std::string error;  // why the copy failed
  try {
    // The streams are closed before the temporary file is removed (an open
    // file cannot be removed everywhere).
    std::error_code ec;
    const uint64_t total = std::filesystem::file_size(U8Path(source), ec);
    std::ifstream in(U8Path(source), std::ios::binary);
    std::ofstream out;
    if (ec || !in) error = ec ? ec.message() : "nicht lesbar";
    if (error.empty()) {
      out.open(tmp, std::ios::binary | std::ios::trunc);
      if (!out) error = "Zieldatei kann nicht angelegt werden";
    }
    // Pieces of 4 MiB, a small file in one read: the buffer is not
    // allocated and cleared at full size for every small file.
    const uint64_t bufferSize = std::min<uint64_t>(4u << 20, std::max<uint64_t>(total, 1) + 1);
    std::vector<char> buf(error.empty() ? static_cast<size_t>(bufferSize) : 0);
    uint64_t done = 0;
    while (error.empty()) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      const std::streamsize n = in.gcount();
      if (in.bad()) error = "Lesefehler";
      if (n > 0 && !out.write(buf.data(), n)) error = "Fehler beim Schreiben";
      if (n > 0 && error.empty() && written) written(buf.data(), static_cast<size_t>(n));
      done += static_cast<uint64_t>(std::max<std::streamsize>(n, 0));
      // The loop ends on an error, an empty read or end of file. piece runs only between pieces,
      // so the final done/total report comes from the call after close, and only when close
      // succeeded.
      if (!error.empty() || n <= 0 || in.eof()) break;
      if (piece) piece(done, total);
    }
    if (error.empty()) {
      out.close();
      if (!out) error = "Fehler beim Schreiben";
    }
    if (error.empty() && piece) piece(done, total);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    throw;
  }
  if (!error.empty()) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    throw EFileError("Datei kann nicht kopiert werden: " + source + " (" + error + ")");
  }
  ReplaceWith(tmp, dst, target);
}

std::string ReadTextFileUtf8(const std::string& fileName, size_t maxSize) {
  return TextFileToUtf8(ReadFileBytes(fileName, maxSize));
}

std::string SetAsideUnreadableFile(const std::string& fileName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (int n = 1; n < 1000; ++n) {
    // n = 1 gives "<name>.unreadable" and n = 2 gives "<name>.unreadable.2". An error from exists
    // skips that name just as an existing file does.
    const std::string target = fileName + ".unreadable" + (n == 1 ? std::string() : "." + std::to_string(n));
    if (fs::exists(U8Path(target), ec) || ec) continue;
    fs::rename(U8Path(fileName), U8Path(target), ec);
    // A single rename is tried; if it fails the result is "", and no later name is tried.
    return ec ? std::string() : target;
  }
  return {};
}

std::string ResolveProjectPath(const std::string& path, const std::string& projectFileName) {
  if (path.empty()) return path;
  const std::filesystem::path p = U8Path(path);
  if (p.is_absolute() || projectFileName.empty()) return path;
  const std::filesystem::path folder = U8Path(projectFileName).parent_path();
  // A project file name without a folder, such as "p.prj", has an empty parent, so the path is
  // returned unchanged.
  if (folder.empty()) return path;
  return PathToU8(folder / p);
}
