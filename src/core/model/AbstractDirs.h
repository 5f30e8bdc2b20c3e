#pragma once
// Abstract target folders: a target path is "{" + code + "}" + "\" +
// folders + file name, e.g. "{app}\Help\handbuch.chm". The update client
// resolves the codes on the end user's computer; here they map to display
// names and to the folders of this computer.

#include <string>

#include "NorvexUpdTypes.h"

// Lower-cases the text, drops its first "{" and first "}"; an unknown
// code gives adApplication.
TAbstractDir AbstractDirFromCode(const std::string& text);
// "app", "dskd", ...
std::string CodeOf(TAbstractDir value);
// German display name, e.g. "Installationsverzeichnis".
std::string DisplayNameOf(TAbstractDir value);
// The shell folder number (CSIDL); -1 for adTemp and adApplication.
int ShellFolderOf(TAbstractDir value);
// The folder of this computer the value stands for; empty when there is
// none here (always for adApplication, which is the program's base path).
// The system, temporary and Windows folders end with a separator.
std::string LocalFolderOf(TAbstractDir value);
// The first value, in table order, whose shell folder is the given folder
// (compared without regard to case and trailing separator).
bool AbstractDirFromLocalFolder(const std::string& folder, TAbstractDir& value);
// "{win}" of "{win}\app.ini"; empty when a brace is missing.
std::string PlaceholderOf(const std::string& text);
// "app.ini" of "{win}\app.ini"; empty when there is no "}" or nothing
// follows it.
std::string AfterPlaceholder(const std::string& text);
// "<Anwendungsdateien>" and so on.
std::string GroupTypeName(TGroupType value);
