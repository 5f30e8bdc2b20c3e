#pragma once
// Hooks between the portable and the per-platform files of src/core/system.
// Not for use outside this folder.
#include <memory>
#include <string>
#include <vector>

#include "Languages.h"

class TRegistryView;

// The Wine prefix of this user ($WINEPREFIX, else ~/.wine) when that folder
// exists; empty otherwise (and always on Windows).
std::string WinePrefixFolder();
// The real registry where there is one (Windows); nullptr elsewhere.
std::shared_ptr<const TRegistryView> NativeRegistryView();
// Full path of a program found in PATH; empty when there is none.
std::string FindInPath(const std::string& program);
// The languages of the system's locales, before sorting and removing
// duplicates (code, name, primary id).
std::vector<TLanguageEntry> SystemLanguageEntries();
// A mailto: link with subject and body; attachments cannot travel in it.
std::string MailtoLink(const std::string& to, const std::string& subject, const std::string& body);
// The message when the mail program could not take the attachments:
// opened says whether a plain message was opened.
std::string MailFallbackMessage(bool opened, const std::string& link, const std::vector<std::string>& attachments);
