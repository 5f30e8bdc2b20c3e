#pragma once
// The program's pictures, drawn at run time so that no binary resources
// need to be kept: group and item icons of the navigation, page state
// marks, help image, tool bar logo, splash and program icon.

#include <QIcon>
#include <QPixmap>

namespace Icons {

// Header icon of navigation group n (32 by 32).
QPixmap GroupIcon(int group);
// Small icon n of the navigation items (16 by 16).
QPixmap ItemIcon(int index);
// An item icon with the page state mark (0 none, 1 visited, 3 complete).
QIcon ItemIconWithState(int index, int state);
QPixmap HelpImage();
QPixmap Logo();
QPixmap SplashPicture();  // 400 by 316
QIcon ProgramIcon();
QIcon NewIcon();
QIcon OpenIcon();
QIcon SaveIcon();

}  // namespace Icons
