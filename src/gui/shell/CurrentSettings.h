#pragma once
// The administration settings of the run, for pages that need them (the
// FTP port of the connection test, defaults of new files). The main window
// registers its settings object for its lifetime.

class TAdminConfiguration;

void SetCurrentSettings(TAdminConfiguration* settings);
// Never null: a default settings object when none is registered.
TAdminConfiguration& CurrentSettings();
