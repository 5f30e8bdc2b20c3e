/*
 * Implements TIntegerList on a vector. Add, Delete and Clear always notify through Changed;
 * SetItems notifies only when the value differs.
 */
#include "NorvexUpdClasses.h"

const ClassInfo& TIntegerList::Class() const {
  static const ClassInfo info("TIntegerList", {});
  return info;
}

// Clears and then adds each item, so OnChanged fires once for the clear and once per copied value.
void TIntegerList::Assign(const TPersistent& source) {
  auto* s = dynamic_cast<const TIntegerList*>(&source);
  if (!s || s == this) return;
  Clear();
  for (int32_t v : s->items_) Add(v);
}

int TIntegerList::Add(int32_t value) {
  items_.push_back(value);
  Changed();
  return Count() - 1;
}

void TIntegerList::Delete(int index) {
  items_.erase(items_.begin() + index);
  Changed();
}

void TIntegerList::Clear() {
  items_.clear();
  Changed();
}

int TIntegerList::IndexOf(int32_t value) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == value) return static_cast<int>(i);
  return -1;
}

void TIntegerList::SetItems(int index, int32_t value) {
  int32_t& slot = items_.at(static_cast<size_t>(index));
  if (slot == value) return;
  slot = value;
  Changed();
}
