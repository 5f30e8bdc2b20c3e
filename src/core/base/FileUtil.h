#pragma once
// File helpers shared by everything that reads or writes the user's files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Messages.h"

class EFileError : public EMessageError {
 public:
  using EMessageError::EMessageError;
};

class EFileTooLarge : public EFileError {
 public:
  using EFileError::EFileError;
};

// Paths are UTF-8 text inside the program.
std::filesystem::path U8Path(const std::string& utf8);
std::string PathToU8(const std::filesystem::path& path);

// The whole file; throws EFileError when it cannot be read, EFileTooLarge
// when it is larger than maxSize.
std::string ReadFileBytes(const std::string& fileName, size_t maxSize = SIZE_MAX);
// Writes a temporary file in the target's folder and renames it over the
// target, so readers see the old or the new file, never a part. Throws
// EFileError (the previous file is then untouched).
void WriteFileAtomic(const std::string& fileName, std::string_view data);
// A random number below 1000000 for the name of a temporary file; one
// generator per thread, seeded once (asking the system for entropy per
// file costs more than the file's copy).
uint32_t TempFileNumber();
// The same contract for a copy of a file: the target is replaced whole or
// left as it was. Throws EFileError.
void CopyFileAtomic(const std::string& source, const std::string& target);
// The same, in pieces of a few megabytes: `piece(done, total)` follows each
// piece and may throw to stop the copy (the target then stays as it was
// and the temporary file is removed; the exception goes on to the caller).
// `written`, when given, sees every piece as it is written.
void CopyFileAtomic(const std::string& source, const std::string& target,
                    const std::function<void(uint64_t done, uint64_t total)>& piece,
                    const std::function<void(const char* data, size_t size)>& written = nullptr);

// A text file the user names (dialog texts and the like) as UTF-8: taken
// as UTF-8 when it is valid UTF-8 (a byte order mark is dropped), else read
// as Windows-1252. Throws as ReadFileBytes.
std::string ReadTextFileUtf8(const std::string& fileName, size_t maxSize = SIZE_MAX);

// A file the program reads at start but cannot read (settings, the vendor
// profile): renamed to "<name>.unreadable" (or "<name>.unreadable.2", ...,
// never over an existing file), so that the program can start with
// defaults and a later save cannot replace what the user may still need.
// Returns the new name, or "" when the file could not be renamed.
std::string SetAsideUnreadableFile(const std::string& fileName);

// A path from a project (a local source, a dialog text): a relative path
// is taken from the folder of the project file; an absolute one, or any
// path while the project has no folder ("Unbenannt"), stays as it is.
std::string ResolveProjectPath(const std::string& path, const std::string& projectFileName);
