#pragma once
// "Upload" into a folder (a network share or a mounted one): each program's
// files are copied into <address>/<safe program name>.
#include "UploadTarget.h"

class TUploadFolder : public TUploadTarget {
 public:
  explicit TUploadFolder(const TUploadContext& context) : TUploadTarget(context) {}

  TMessage MethodLine() const override { return Msg(TMessageId::UploadMethodNetwork); }
  // A folder per program, by its safe name.
  std::string PlaceOf(const TProgram& program) const override;
  TDialogStyle DialogStyle() const override { return {false, false}; }
  void Connect() override {}
  void EnterProgram(const TProgram& program) override;
  bool IsCurrent(const TServerFile&) override { return false; }
  TMessage SendLine(const TServerFile& file) const override;
  void StoreFile(const TServerFile& file) override { Copy(file, into_); }
  void StoreControlFile(const TServerFile& file) override;
  void Close(bool failed, const std::function<void()>& summary) override;

  std::string Location() const override;
  void DeleteProject() override;

 private:
  void Copy(const TServerFile& file, const std::string& into);
  std::string into_;  // the current program's folder with a separator
};
