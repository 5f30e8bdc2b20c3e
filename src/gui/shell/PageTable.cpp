/*
 * Lookups over PageTable(), each a linear scan: a row by frame type (first match wins), the rows
 * of a group in table order, the group count, and per-type help file and frame factory.
 */
#include "PageTable.h"

#include <algorithm>

#include "Prompt.h"

const TPageInfo* FindPage(TFrameType type) {
  for (const TPageInfo& row : PageTable())
    if (row.type == type) return &row;
  return nullptr;
}

std::vector<const TPageInfo*> PagesOfGroup(int group) {
  std::vector<const TPageInfo*> rows;
  if (group < 0) return rows;
  for (const TPageInfo& row : PageTable())
    if (row.group == group) rows.push_back(&row);
  return rows;
}

int PageGroupCount() {
  int count = 0;
  // The count is the highest group number plus one, so groups 0 to 3 give 4, and rows with group
  // -1 add nothing.
  for (const TPageInfo& row : PageTable()) count = std::max(count, row.group + 1);
  return count;
}

QString HelpFileNameOf(TFrameType type) {
  const TPageInfo* row = FindPage(type);
  return row ? QString::fromUtf8(row->helpFile) : QString();
}

TFrameBase* CreateFrame(TFrameType type, QWidget* parent) {
  if (type == ftBase) throw EShellError(QStringLiteral("Abstract error"));
  const TPageInfo* row = FindPage(type);
  return row ? row->create(parent) : nullptr;
}
