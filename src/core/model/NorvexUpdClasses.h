/*
 * Declares TIntegerList, a persistent list whose mutators report through OnChanged. Lookups scan
 * linearly, and indexed reads go through vector::at, so a bad index throws std::out_of_range.
 */
#pragma once
#include <cstdint>
#include <vector>

#include "Persistent.h"

// An ordered list of 32-bit integers (group numbers, language ids);
// duplicates allowed.
class TIntegerList : public TPersistent {
 public:
  // Called after Add, Delete and Clear, and after SetItems when the value differs; Clear fires
  // even on an empty list.
  TModifiedSlot OnChanged;
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;

  int Add(int32_t value);
  void Delete(int index);
  void Clear();
  int IndexOf(int32_t value) const;
  bool Contains(int32_t value) const { return IndexOf(value) >= 0; }
  int Count() const { return static_cast<int>(items_.size()); }
  int32_t Items(int index) const { return items_.at(static_cast<size_t>(index)); }
  int32_t operator[](int index) const { return Items(index); }
  void SetItems(int index, int32_t value);
  const std::vector<int32_t>& Values() const { return items_; }
  // Compares the values only, not the OnChanged slot.
  bool operator==(const TIntegerList& o) const { return items_ == o.items_; }

 private:
  void Changed() {
    if (OnChanged) OnChanged();
  }
  std::vector<int32_t> items_;
};
