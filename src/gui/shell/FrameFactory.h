#pragma once
// Creates the editor page of a frame type.

#include "FrameBase.h"

// The help page of each frame type ("" for types without a page).
QString HelpFileNameOf(TFrameType type);
// A new frame of that type; nullptr for types without a page (ftModules,
// ftCreateSetup). ftBase raises "Abstract error".
TFrameBase* CreateFrame(TFrameType type, QWidget* parent);
