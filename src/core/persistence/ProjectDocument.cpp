/*
 * Holds the open project and the registry of change listeners, and turns each model change into a
 * TDocumentChange notification. The project's OnModified slot leads to ProjectChanged, which sets
 * the modified flag, honours TQuiet and TBatch on the owner thread, and calls Notify. Notify calls
 * the listeners directly on the owner thread or when no poster is set; otherwise it hands the call
 * to the poster. Subscriptions reach the shared TListeners only through weak pointers, so either
 * side may be destroyed first. The current program is cached in mutable fields and resolved again
 * on each CurrentProgram call.
 */
#include "ProjectDocument.h"

#include <algorithm>
#include <mutex>

#include "ProjectOpen.h"
#include "model/NorvexUpdScript.h"

namespace document_detail {

struct TListeners {
  struct TEntry {
    uint64_t id;
    std::shared_ptr<TProjectDocument::TListener> listener;
  };
  std::mutex mutex;
  std::vector<TEntry> entries;
  // Ids start at 1 and are never reused, so a stale subscription cannot remove a newer listener.
  uint64_t next = 1;

  void Remove(uint64_t id) {
    std::lock_guard lock(mutex);
    std::erase_if(entries, [id](const TEntry& e) { return e.id == id; });
  }
  bool Holds(uint64_t id) {
    std::lock_guard lock(mutex);
    return std::any_of(entries.begin(), entries.end(), [id](const TEntry& e) { return e.id == id; });
  }
  // Everyone registered when the change happened, except whoever is
  // unregistered before their turn comes; listeners added meanwhile hear
  // the next change.
  void Call(TDocumentChange change) {
    // Listeners are called on a copy, outside the lock. That way a listener can subscribe or
    // unsubscribe without locking the non-recursive mutex twice.
    std::vector<TEntry> now;
    {
      std::lock_guard lock(mutex);
      now = entries;
    }
    for (const TEntry& e : now)
      if (Holds(e.id)) (*e.listener)(change);
  }
};

}  // namespace document_detail

using document_detail::TListeners;

// --- TSubscription ----------------------------------------------------------------

TSubscription::TSubscription(TSubscription&& other) noexcept
    : listeners_(std::move(other.listeners_)), id_(std::exchange(other.id_, 0)) {
  // The source is left inactive with id 0, so its destructor removes nothing.
  other.listeners_.reset();
}

TSubscription& TSubscription::operator=(TSubscription&& other) noexcept {
  if (this != &other) {
    // Drops this subscription's own listener before taking over the other one.
    Reset();
    listeners_ = std::move(other.listeners_);
    other.listeners_.reset();
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void TSubscription::Reset() {
  // If the document is gone, its listeners are gone too and there is nothing to remove.
  if (auto listeners = listeners_.lock()) listeners->Remove(id_);
  listeners_.reset();
  id_ = 0;
}

// --- TProjectDocument ----------------------------------------------------------------

TProjectDocument::TProjectDocument()
    : project_(std::make_unique<TUpdateScript>()),
      fileName_(kUntitledProject),
      listeners_(std::make_shared<TListeners>()),
      owner_(std::this_thread::get_id()) {
  HookProject();
}

// listeners_ and the later members are destroyed before project_. Clearing the slot keeps a change
// reported while the project is destroyed from reaching this half-destroyed document.
TProjectDocument::~TProjectDocument() { project_->OnModified = nullptr; }

void TProjectDocument::HookProject() {
  project_->OnModified = [this] { ProjectChanged(); };
}

TVendor* TProjectDocument::Vendor() const { return project_->HasVendors() ? project_->Vendors()->Items(0) : nullptr; }

bool TProjectDocument::Untitled() const { return fileName_ == kUntitledProject; }

TProjectKind TProjectDocument::Kind() const {
  return Untitled() || TUpdateScript::CompressedFor(fileName_) ? TProjectKind::Compressed : TProjectKind::Xml;
}

void TProjectDocument::SetSaved(const std::string& fileName) {
  fileName_ = fileName;
  modified_ = false;
  Notify(TDocumentChange::Saved);
}

TProgram* TProjectDocument::CurrentProgram() const {
  TVendor* vendor = Vendor();
  TPrograms* programs = vendor ? vendor->Programs() : nullptr;
  if (!programs || programs->Count() == 0) {
    current_ = nullptr;
    return nullptr;
  }
  if (programs->Count() == 1) {
    current_ = programs->Items(0);
    currentIndex_ = 0;
    return current_;
  }
  // This is reached only with two or more programs, so SetCurrentProgram(-1) cannot clear a single
  // program.
  if (currentIndex_ < 0) return current_ = nullptr;
  if (current_) {
    // If the chosen program has moved, for example because one before it was removed, its new
    // index is taken: index 3 becomes 2.
    const int at = programs->IndexOfItem(current_);
    if (at >= 0) {
      currentIndex_ = at;
      return current_;
    }
  }
  // The chosen program is gone (or none was resolved yet): its place.
  currentIndex_ = std::min(currentIndex_, programs->Count() - 1);
  return current_ = programs->Items(currentIndex_);
}

int TProjectDocument::CurrentProgramIndex() const {
  const TProgram* program = CurrentProgram();
  return program ? currentIndex_ : -1;
}

void TProjectDocument::SetCurrentProgram(int index) {
  TVendor* vendor = Vendor();
  const int count = vendor ? vendor->Programs()->Count() : 0;
  TProgram* before = CurrentProgram();
  currentIndex_ = index >= 0 && index < count ? index : -1;
  current_ = currentIndex_ >= 0 ? vendor->Programs()->Items(currentIndex_) : nullptr;
  // Notifies only when the resolved program differs. Picking the same program again stays silent.
  if (CurrentProgram() != before) Notify(TDocumentChange::CurrentProgram);
}

void TProjectDocument::Replace(const std::function<void(TUpdateScript&)>& fill, const std::string& fileName) {
  struct TDone {
    TProjectDocument& d;
    const std::string& name;
    // Runs even when fill throws. Afterwards the document is hooked again, named and not modified,
    // and current_ = null with index 0 makes CurrentProgram resolve the first program.
    ~TDone() {
      d.HookProject();
      d.fileName_ = name;
      d.modified_ = false;
      d.current_ = nullptr;
      d.currentIndex_ = 0;
    }
  };
  {
    TDone done{*this, fileName};
    // Declared after done, so the quiet period ends before TDone's destructor runs.
    TQuiet quiet(*this);
    fill(*project_);
  }
  // Also after a failed fill: nothing may keep pointing into the old programs.
  Notify(TDocumentChange::Replaced);
}

void TProjectDocument::Adopt(std::unique_ptr<TUpdateScript> project, const std::string& fileName) {
  // Unhooked so the old project, destroyed by the move below, cannot report into the document.
  project_->OnModified = nullptr;
  project_ = std::move(project);
  Replace([](TUpdateScript&) {}, fileName);
}

TSubscription TProjectDocument::Subscribe(TListener listener) {
  std::lock_guard lock(listeners_->mutex);
  const uint64_t id = listeners_->next++;
  listeners_->entries.push_back({id, std::make_shared<TListener>(std::move(listener))});
  return TSubscription(listeners_, id);
}

void TProjectDocument::ProjectChanged() {
  // Quiet, batch and the current-program refresh apply only on the owner thread. A change from
  // another thread always marks the project modified and notifies.
  const bool here = std::this_thread::get_id() == owner_;
  // A removed program is let go at once, before its memory can be reused
  // by a new one.
  if (here) CurrentProgram();
  if (quiet_ > 0 && here) return;
  modified_ = true;
  if (batch_ > 0 && here) {
    batchChanged_ = true;
    return;
  }
  Notify(TDocumentChange::Content);
}

TProjectDocument::TBatch::~TBatch() {
  // Only the outermost batch reports, and only if a change happened during it.
  if (--document_.batch_ > 0 || !document_.batchChanged_) return;
  document_.batchChanged_ = false;
  document_.Notify(TDocumentChange::Content);
}

void TProjectDocument::Notify(TDocumentChange change) {
  if (std::this_thread::get_id() == owner_ || !poster_) {
    listeners_->Call(change);
    return;
  }
  // Holds a weak pointer, so a task that runs after the document is gone does nothing.
  poster_([listeners = std::weak_ptr<TListeners>(listeners_), change] {
    if (auto alive = listeners.lock()) alive->Call(change);
  });
}
