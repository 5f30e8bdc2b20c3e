#pragma once
// The navigation bar on the left of the main window: four groups, of which
// at most one is open; the open group shows its items (the pages).

#include <QListWidget>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "FrameBase.h"

class QToolButton;
class QVBoxLayout;

// The item list inside the open group.
class TFrameSubGroup : public QListWidget {
  Q_OBJECT
 public:
  explicit TFrameSubGroup(QWidget* parent = nullptr);
  int GroupIndex() const { return group_; }
  // Refills the items of that group: state 0, none selected.
  void SetGroupIndex(int group);
  int SelectedIndex() const { return currentRow(); }
  void SetSelectedIndex(int index);
  // State image of the selected item; -1 when none is selected.
  int StateIndex() const;
  void SetStateIndex(int state);
  int ItemState(int index) const;
  // New captions for the items of the current group; selection and state
  // images stay.
  void RetranslateItems();

 signals:
  void OnSubGroupClick(int index);

 private:
  void RowChanged(int row);
  int group_ = -1;
  std::vector<int> states_;
};

class TFrameNavigation : public QWidget {
  Q_OBJECT
 public:
  explicit TFrameNavigation(QWidget* parent = nullptr);

  int GroupCount() const { return static_cast<int>(groupCaptions_.size()); }
  int GroupIndex() const { return groupIndex_; }
  // Opens a group; an index outside the groups closes all. Opening the
  // open group again refills its items and fires OnNewGroup again.
  void SetGroupIndex(int index);
  int SubGroupIndex() const;
  void SetSubGroupIndex(int index);
  int SubGroupStateIndex() const { return list_->StateIndex(); }
  void SetSubGroupStateIndex(int state) { list_->SetStateIndex(state); }
  QString GroupCaption(int group) const;
  // Caption of item `index` of the open group; empty outside its items.
  QString SubGroupCaption(int index) const;
  TFrameSubGroup* SubGroups() const { return list_; }
  // Wide enough for every group caption and item caption.
  int PreferredWidth() const;

  // The page behind item `item` of group `group`; ftBase when none.
  static TFrameType FrameTypeOf(int group, int item);
  // Items of a group: caption, frame type and small icon.
  struct Item {
    QString caption;
    TFrameType type;
    int icon;
  };
  static std::vector<Item> ItemsOf(int group);
  // "a;b;c;" -> {a, b, c}: every piece followed by ";" is one entry.
  static QStringList SplitCaptions(const QString& text);
  // The group captions in the current interface language.
  static QStringList GroupCaptions();

 signals:
  void OnNewGroup(int group);
  void OnSubGroupClick(int index);
  void OnStatus(const QString& text);  // kept for the frame contract; not fired

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void Relayout();
  void Retranslate();
  QStringList groupCaptions_;
  std::vector<QToolButton*> headers_;
  TFrameSubGroup* list_;
  QVBoxLayout* layout_;
  int groupIndex_ = -1;
};
