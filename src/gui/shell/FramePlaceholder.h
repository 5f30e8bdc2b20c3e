#pragma once
// An empty page of a given type, shown for pages whose editor is not part
// of this build yet.

#include "FrameBase.h"

class TFramePlaceholder : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFramePlaceholder(TFrameType type, QWidget* parent = nullptr)
      : TFrameBase(parent), type_(type) {}
  TFrameType GetFrameType() override { return type_; }
  void LoadData() override {}
  void StoreData() override {}
  QString GetHelpFileName() override;

 private:
  TFrameType type_;
};
