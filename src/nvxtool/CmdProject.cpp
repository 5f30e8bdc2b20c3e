// convert, dump, crc
#include <iostream>

#include "NvxCommands.h"
#include "model/NorvexUpdScript.h"
#include "persistence/ProjectDocument.h"
#include "persistence/ProjectOpen.h"
#include "base/FileUtil.h"
#include "codec/aCRC32.h"

namespace {

std::string ConsoleText(std::string text) {
  // Erases the carriage return of each CRLF pair and keeps the line feed, e.g. "a\r\nb" becomes
  // "a\nb".
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

}  // namespace

bool NvxLoadProject(const std::string& fileName, TProjectDocument& document) {
  try {
    TOpenOptions options;
    options.AsItIs = true;
    options.KeepXmlName = true;
    std::string error;
    if (OpenProjectDocument(document, fileName, error, options)) {
      // The project is usable; the password stays in its stored form.
      if (const std::string w = document.Project().UnreadablePasswordsWarning(); !w.empty())
        std::cerr << ConsoleText(w) << "\n";
      return true;
    }
    // Both a refused open and a thrown exception print a line starting "Ungültige Projektdatei"
    // and return false, so callers only need to stop.
    std::cerr << "Ungültige Projektdatei";
    if (!error.empty()) std::cerr << ": " << error;
    std::cerr << "\n";
  } catch (const std::exception& e) {
    std::cerr << "Ungültige Projektdatei: " << e.what() << "\n";
  }
  return false;
}

int CmdConvert(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::cerr << "Usage: nvxtool convert IN OUT\n";
    return 2;
  }
  TProjectDocument document;
  if (!NvxLoadProject(args[0], document)) return 1;
  TUpdateScript& script = document.Project();
  // Whether the output is compressed is decided by CompressedFor from the output file name.
  if (!script.SaveToFile(args[1], TUpdateScript::CompressedFor(args[1]))) {
    std::cerr << "Fehler beim Speichern des Projekts. " << script.LastError() << "\n";
    return 1;
  }
  return 0;
}

int CmdDump(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::cerr << "Usage: nvxtool dump IN\n";
    return 2;
  }
  TProjectDocument document;
  if (!NvxLoadProject(args[0], document)) return 1;
  TUpdateScript& script = document.Project();
  std::string doc;
  if (!script.SaveToStream(doc, false)) {
    std::cerr << script.LastError() << "\n";
    return 1;
  }
  // The serialized project is written byte for byte; the exit status follows whether the stream
  // stayed good.
  std::cout.write(doc.data(), static_cast<std::streamsize>(doc.size()));
  return std::cout ? 0 : 1;
}

int CmdCrc(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::cerr << "Usage: nvxtool crc FILE...\n";
    return 2;
  }
  // One checksum line per file, in the order of the arguments.
  for (const std::string& f : args) std::cout << ChecksumText(FileCrc32(f)) << "\n";
  return 0;
}
