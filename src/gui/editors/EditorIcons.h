#pragma once
// The icons of the content editors' trees and lists.
#include <QIcon>
#include <QString>

#include "model/NorvexUpdTypes.h"

// Icons from the desktop's theme where it has them, drawn otherwise.
namespace EditorIcons {
QIcon Folder();
QIcon AbstractFolder(TAbstractDir dir);
QIcon Computer();
QIcon DeleteRoot();
QIcon LocalFile(const QString& path);
QIcon Missing();
}  // namespace EditorIcons
