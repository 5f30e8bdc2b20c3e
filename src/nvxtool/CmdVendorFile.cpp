// vendorfile: writes the vendor file a vendor ships with its setup.
#include <iostream>

#include "NvxCommands.h"
#include "persistence/ProjectDocument.h"
#include "model/NorvexUpdScript.h"
#include "base/FileUtil.h"
#include "persistence/ProjectFile.h"
#include "persistence/VendorFile.h"

namespace {

// The name of the document's root element, or "" when the bytes are no
// plain XML document (a compressed project, for instance).
std::string RootElementName(const std::string& bytes) {
  size_t at = 0;
  // Each "<" is examined: one followed by "?" or "!" is skipped, and the first other one gives the
  // name, e.g. "<?xml version="1.0"?><Info a="1">" gives "Info".
  while ((at = bytes.find('<', at)) != std::string::npos) {
    ++at;
    if (at < bytes.size() && (bytes[at] == '?' || bytes[at] == '!')) continue;
    // The name ends at whitespace, "/" or ">"; when none of them follows, the rest of the bytes is
    // taken.
    size_t end = bytes.find_first_of(" \t\r\n/>", at);
    return bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return std::string();
}

}  // namespace

int CmdVendorFile(const std::vector<std::string>& args) {
  // A later --key overrides an earlier one; the two other arguments are input and output, in that
  // order.
  std::string key = kDefaultVendorFileKey;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--key") {
      if (i + 1 >= args.size()) {
        std::cerr << "nvxtool vendorfile: --key needs a key text\n";
        return 2;
      }
      key = args[++i];
    } else if (args[i].starts_with("--key=")) {
      key = args[i].substr(6);
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) {
    std::cerr << "Usage: nvxtool vendorfile [--key KEYTEXT] IN OUT.vnd\n";
    return 2;
  }

  TProjectDocument document;
  TVendor* vendor = nullptr;
  std::string head;
  try {
    head = ReadFileBytes(files[0], kMaxDocumentSize);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::string root = RootElementName(head);
  // A vendor document is loaded into a new vendor added to the empty project; any other input,
  // compressed projects included, goes through the full project open.
  if (SameText(root, kVendorInfoRoot) || SameText(root, kVendorRoot)) {
    vendor = document.Project().Vendors()->Add();
    try {
      LoadVendorDocument(*vendor, head, SameText(root, kVendorRoot) ? kVendorRoot : kVendorInfoRoot);
    } catch (const std::exception& e) {
      std::cerr << "Ungültige Herstellerdaten: " << e.what() << "\n";
      return 1;
    }
  } else {
    if (!NvxLoadProject(files[0], document)) return 1;
    if (!document.Project().HasVendors()) {
      std::cerr << "Das Projekt enthält keinen Hersteller: " << files[0] << "\n";
      return 1;
    }
    vendor = document.Vendor();
  }
  // An empty name or ID only warns; the vendor file is still written.
  if (vendor->Name().empty() || vendor->UniqueId().empty())
    std::cerr << "Warnung: Name oder ID des Herstellers ist leer.\n";

  // The vendor file carries the programs without their file lists.
  for (int i = 0; i < vendor->Programs()->Count(); ++i) vendor->Programs()->Items(i)->Files()->Clear();
  // The file lists are cleared only in memory; the input file is never saved.
  try {
    WriteVendorFile(*vendor, files[1], key);
  } catch (const std::exception& e) {
    std::cerr << "Fehler beim Erzeugen der Hersteller-Datei: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
