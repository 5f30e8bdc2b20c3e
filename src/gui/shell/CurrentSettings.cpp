/*
 * Returns the registered settings object, or a default object built on first use when none is
 * registered.
 */
#include "CurrentSettings.h"

#include "persistence/AdminConfig.h"

namespace {
TAdminConfiguration* registered = nullptr;
}

void SetCurrentSettings(TAdminConfiguration* settings) { registered = settings; }

TAdminConfiguration& CurrentSettings() {
  if (registered) return *registered;
  static TAdminConfiguration defaults;
  return defaults;
}
