/*
 * Declares the language page. The tree holds one checkable row per known language, with the
 * language id in its user role. The list mirrors the names of ticked rows, and the label shows
 * CountText for their number.
 */
#pragma once
// Page "Unterstützte Sprachen": ticks the languages the current program's
// update supports. Changes go straight into the program's language list.

#include "shell/FrameBase.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;
class TIntegerList;

class TFrameLanguages : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameLanguages(QWidget* parent = nullptr);

  TFrameType GetFrameType() override;
  void LoadData() override;
  void StoreData() override;

  static QString CountText(int count);

  QTreeWidget* ListViewLangs() const { return listViewLangs_; }
  QListWidget* ListBoxSelectedLangs() const { return listBoxSelectedLangs_; }
  QString LanguageCountText() const;

 private:
  void RowChanged(QTreeWidgetItem* item, int column);
  void SelectedLangClicked(QListWidgetItem* item);
  void UpdateCount();
  void AddSelectedName(const QString& name);

  QGroupBox* groupBoxLanguages_;
  QTreeWidget* listViewLangs_;
  QGroupBox* groupBoxSelectedLangs_;
  QListWidget* listBoxSelectedLangs_;
  QLabel* labelLanguageCount_;
  // The number of supported languages last shown; GetFrameType resets it, and LoadData and
  // RowChanged set it.
  int count_ = 0;
  // The user's default language id, read in GetFrameType and used by LoadData to mark that row.
  int defaultLanguage_ = 0;
};
