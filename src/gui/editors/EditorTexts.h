#pragma once
// Display texts of model values that the editor pages show, through the
// language module.

#include <QString>

#include "model/NorvexUpdTypes.h"

// "< Installationsverzeichnis >" and so on.
QString AbstractDirCaption(TAbstractDir dir);
QString AbstractDirName(TAbstractDir dir);
// "<Nicht definiert>" ... "<Daten>".
QString GroupTypeCaption(TGroupType type);

class QAbstractItemView;
// Commits a label edit that is still open in the view (before a save).
void CommitOpenEdit(QAbstractItemView* view);
