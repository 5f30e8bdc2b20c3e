#pragma once
// Hook of the unattended mode for "-u": uploads the release that was just
// created. Returns true when the upload succeeded; reports through ui.
#include <string>

class TUpdateScript;
class TAdminConfiguration;
class TInteraction;
struct TUploadCounters;

// counters, when given, receive the engine's counts of the run.
bool RunUnattendedUpload(TUpdateScript& project, TAdminConfiguration& settings, const std::string& projectFileName,
                         TInteraction& ui, TUploadCounters* counters = nullptr);
