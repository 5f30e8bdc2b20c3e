#pragma once
// The page shown when a navigation group is opened: the group's icon and a
// short text about what the group is for.

#include "shell/FrameBase.h"

class QLabel;

enum TIntroductionType { itCommon, itFiles, itDialogs, itRelease };

class TFrameIntroduction : public TFrameBase {
  Q_OBJECT
 public:
  explicit TFrameIntroduction(QWidget* parent = nullptr);
  TIntroductionType IntroductionType() const { return type_; }
  void SetIntroductionType(TIntroductionType type);
  void SetIntroImage(const QPixmap& picture);
  QString Text() const;
  static QString TextOf(TIntroductionType type);

  TFrameType GetFrameType() override;
  void LoadData() override {}
  void StoreData() override {}

 private:
  TIntroductionType type_ = itCommon;
  QLabel* introImage_;
  QLabel* labelText_;
};
