#pragma once
// The pages of the main window in one table. A new page is one class and
// one row in src/gui/Pages.cpp; the main window creates pages, finds their
// help and fills the navigation from the rows. The table is defined above
// the shell (it names the editors and release pages), the shell only reads
// it.
#include <vector>

#include "FrameBase.h"

struct TPageInfo {
  TFrameType type;
  TFrameBase* (*create)(QWidget* parent);
  // The help page (FindHelpFile); "" for none.
  const char* helpFile;
  // The navigation group the page is an item of (-1: none); its place in
  // the group is its order among the group's rows.
  int group;
  // Small icon of its navigation item (Icons.h).
  int icon;
};

// Every page; within a navigation group in navigation order.
const std::vector<TPageInfo>& PageTable();
// The row of a type; nullptr for a type without a page.
const TPageInfo* FindPage(TFrameType type);
// The rows of a navigation group in order; empty outside the groups.
std::vector<const TPageInfo*> PagesOfGroup(int group);
// The number of navigation groups the table fills.
int PageGroupCount();

// The help page of each frame type ("" for types without a page).
QString HelpFileNameOf(TFrameType type);
// A new frame of that type; nullptr for types without a page (ftModules,
// ftCreateSetup). ftBase raises "Abstract error".
TFrameBase* CreateFrame(TFrameType type, QWidget* parent);

// The factory of a row: a page class built through TFrameBase::Create.
template <class F>
TFrameBase* CreatePage(QWidget* parent) {
  return TFrameBase::Create<F>(parent);
}
