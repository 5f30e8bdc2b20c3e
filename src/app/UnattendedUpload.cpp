// Placeholder until the upload engine is part of the build.
#include "UnattendedUpload.h"

#include "release/Interaction.h"

bool RunUnattendedUpload(TUpdateScript&, TAdminConfiguration&, const std::string&, TInteraction& ui) {
  ui.ShowError("Das Hochladen ist in diesem Build nicht verfügbar.");
  return false;
}
