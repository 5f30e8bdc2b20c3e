#pragma once
// Hook of the unattended mode for "-u": uploads the release that was just
// created. Returns true when the upload succeeded; reports through ui.
#include <string>

class TUpdateScript;
class TAdminConfiguration;
class TInteraction;

bool RunUnattendedUpload(TUpdateScript& project, TAdminConfiguration& settings, const std::string& projectFileName,
                         TInteraction& ui);
