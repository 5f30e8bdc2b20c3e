#pragma once
// The open project: the project itself, the file it belongs to and the
// form of that file, whether it has changes not yet saved, the program the
// user works on, and the one place to hear about changes. The main window,
// its pages, the unattended mode and nvxtool all work on one of these.
//
// Every change of the model reaches the document through the project's
// root slot; nobody else sets a model object's OnModified. Listeners are
// called on the thread that created the document: a change made on another
// thread (a release run's worker) is handed to the poster when one is set.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TUpdateScript;
class TVendor;
class TProgram;

// The form a project is kept in, by its file name: ".xml" the plain
// document, anything else the zlib-compressed one.
enum class TProjectKind { Compressed, Xml };

enum class TDocumentChange {
  Content,         // the project was edited; it is now modified
  Replaced,        // a new or opened project replaced the old one
  Saved,           // saved (or renamed): file name and modified flag
  CurrentProgram,  // another program is current
};

namespace document_detail {
struct TListeners;
}

// Keeps a listener registered; destroying (or resetting) it unregisters
// it, so a page that goes away is never called again. Outliving the
// document is harmless.
class TSubscription {
 public:
  TSubscription() = default;
  TSubscription(TSubscription&& other) noexcept;
  TSubscription& operator=(TSubscription&& other) noexcept;
  TSubscription(const TSubscription&) = delete;
  TSubscription& operator=(const TSubscription&) = delete;
  ~TSubscription() { Reset(); }
  void Reset();
  bool Active() const { return !listeners_.expired(); }

 private:
  friend class TProjectDocument;
  TSubscription(std::weak_ptr<document_detail::TListeners> listeners, uint64_t id)
      : listeners_(std::move(listeners)), id_(id) {}
  std::weak_ptr<document_detail::TListeners> listeners_;
  uint64_t id_ = 0;
};

class TProjectDocument {
 public:
  using TListener = std::function<void(TDocumentChange)>;
  // Runs a notification on the document's own thread (the GUI queues it
  // into its event loop).
  using TPoster = std::function<void(std::function<void()>)>;

  // An empty project without a file ("Unbenannt").
  TProjectDocument();
  ~TProjectDocument();
  TProjectDocument(const TProjectDocument&) = delete;
  TProjectDocument& operator=(const TProjectDocument&) = delete;

  TUpdateScript& Project() const { return *project_; }
  // The first vendor, the one the program edits; null in an empty project.
  TVendor* Vendor() const;

  // --- file ----------------------------------------------------------------
  // "Unbenannt" (kUntitledProject) while the project has no file.
  const std::string& FileName() const { return fileName_; }
  bool Untitled() const;
  TProjectKind Kind() const;
  // After a save under another name; not modified afterwards.
  void SetSaved(const std::string& fileName);

  // --- modified flag -------------------------------------------------------
  bool Modified() const { return modified_; }
  // Marks the project changed (an edit the model does not report itself).
  void MarkModified() { ProjectChanged(); }

  // --- current program -----------------------------------------------------
  // A project with a single program always has it current. With several,
  // the one chosen; when that one is removed, the one now at its place
  // (or the last). Null: none chosen, or no program at all.
  TProgram* CurrentProgram() const;
  int CurrentProgramIndex() const;
  // -1: none.
  void SetCurrentProgram(int index);

  // --- replacing the project -----------------------------------------------
  // `fill` turns the project into the new one (it is called with the change
  // notifications off); the document then carries `fileName`, is not
  // modified, has the first program current and tells its listeners.
  void Replace(const std::function<void(TUpdateScript&)>& fill, const std::string& fileName);
  // The same with `project` itself becoming the document's project, exactly
  // as it is; references to the old project are no longer valid.
  void Adopt(std::unique_ptr<TUpdateScript> project, const std::string& fileName);

  // --- change signal -------------------------------------------------------
  [[nodiscard]] TSubscription Subscribe(TListener listener);
  void SetPoster(TPoster poster) { poster_ = std::move(poster); }

  // Changes made while one is alive neither mark the project modified nor
  // reach the listeners: controls being filled from the model.
  class TQuiet {
   public:
    explicit TQuiet(TProjectDocument& document) : document_(document) { ++document_.quiet_; }
    ~TQuiet() { --document_.quiet_; }
    TQuiet(const TQuiet&) = delete;
    TQuiet& operator=(const TQuiet&) = delete;

   private:
    TProjectDocument& document_;
  };

  // Changes made while one is alive are told once, when the outermost
  // batch ends: a command that changes hundreds of entries.
  class TBatch {
   public:
    explicit TBatch(TProjectDocument& document) : document_(document) { ++document_.batch_; }
    ~TBatch();
    TBatch(const TBatch&) = delete;
    TBatch& operator=(const TBatch&) = delete;

   private:
    TProjectDocument& document_;
  };

 private:
  void HookProject();
  void ProjectChanged();
  void Notify(TDocumentChange change);

  std::unique_ptr<TUpdateScript> project_;
  std::string fileName_;
  std::atomic<bool> modified_{false};
  mutable TProgram* current_ = nullptr;
  mutable int currentIndex_ = 0;
  int quiet_ = 0;
  int batch_ = 0;
  bool batchChanged_ = false;
  std::shared_ptr<document_detail::TListeners> listeners_;
  TPoster poster_;
  std::thread::id owner_;
};
