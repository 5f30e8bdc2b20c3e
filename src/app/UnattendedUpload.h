#pragma once
// Hook of the unattended mode for "-u": uploads the release that was just
// created. Returns true when the upload succeeded; reports through ui.
#include <map>
#include <string>

class TProjectDocument;
class TAdminConfiguration;
class TInteraction;
struct TUploadCounters;

// counters, when given, receive the engine's counts of the run, and
// perProgram its counts by program name.
bool RunUnattendedUpload(TProjectDocument& document, TAdminConfiguration& settings, TInteraction& ui,
                         TUploadCounters* counters = nullptr,
                         std::map<std::string, TUploadCounters>* perProgram = nullptr);
