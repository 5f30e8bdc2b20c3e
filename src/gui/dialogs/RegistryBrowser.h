#pragma once
// The browser of the local registry: a key tree filled on demand and the
// value list of one key. Used by the registry page and the base path
// import dialog. Without a registry both show the empty root keys.

#include <QTreeWidget>
#include <memory>

class TRegistryView;

// The view of this computer; an empty view when the configured hive files
// cannot be read (browsing never fails with an error box).
std::shared_ptr<const TRegistryView> BrowserRegistryView();

// Drag data: a key path ("HKEY_...\a\b\") from the tree, or key paths
// followed by value names, one a line, from the value list.
inline constexpr const char* kRegistryKeyMime = "application/x-norvex-registry-key";
inline constexpr const char* kRegistryValuesMime = "application/x-norvex-registry-values";

class TRegistryTreeView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TRegistryTreeView(QWidget* parent = nullptr,
                             std::shared_ptr<const TRegistryView> view = BrowserRegistryView());
  bool Checkboxes() const { return checkboxes_; }
  void SetCheckboxes(bool on);
  bool ShowValues() const { return showValues_; }
  void SetShowValues(bool on);
  bool RightClickSelect() const { return rightClickSelect_; }
  void SetRightClickSelect(bool on) { rightClickSelect_ = on; }
  // Root key name + "\" + key names each followed by "\"; empty for the
  // computer node.
  QString CurrentKeyPath() const { return currentKeyPath_; }
  // Opens "ROOT\a\b" as far as its keys exist and selects the last found.
  void SelectKeyPath(const QString& path);
  const TRegistryView* View() const { return view_.get(); }
  // The drag data of the current key (public for callers that build drops).
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;

 signals:
  // root: the root key index (TRegRoot), -1 for the computer node; path
  // below the root without trailing "\".
  void OnChangeKey(int root, const QString& path);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  QStringList mimeTypes() const override;

 private:
  void Fill(QTreeWidgetItem* item);
  void KeyChanged(QTreeWidgetItem* current);
  static int RootOf(const QTreeWidgetItem* item);
  static QString PathOf(const QTreeWidgetItem* item);

  std::shared_ptr<const TRegistryView> view_;
  bool checkboxes_ = false;
  bool showValues_ = false;
  bool rightClickSelect_ = false;
  QString currentKeyPath_;
};

class TRegistryListView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TRegistryListView(QWidget* parent = nullptr,
                             std::shared_ptr<const TRegistryView> view = BrowserRegistryView());
  // Lists the values of a key sorted by name; empty when it cannot be
  // opened (root < 0 clears the list).
  void ShowKeyValues(int root, const QString& path);
  // The key path the rows belong to (as CurrentKeyPath of the tree).
  QString KeyPath() const { return keyPath_; }
  // Whether a row shows the text icon (a value holding text).
  static bool IsTextRow(const QTreeWidgetItem* item);
  // The value's name ("" for the default value, whatever the caption says).
  static QString ValueNameOf(const QTreeWidgetItem* item);
  // The drag data of the given rows: key path + value name, one a line.
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;

 protected:
  QStringList mimeTypes() const override;

 private:
  std::shared_ptr<const TRegistryView> view_;
  QString keyPath_;
};

namespace RegistryIcons {
QIcon Folder();
QIcon Computer();
QIcon Text();
QIcon Number();
QIcon Boolean();
}  // namespace RegistryIcons
