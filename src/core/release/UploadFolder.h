#pragma once
// "Upload" into a folder (a network share or a mounted one): each program's
// files are copied into <address>/<safe program name>.
#include <unordered_set>

#include "UploadTarget.h"

class TUploadFolder : public TUploadTarget {
 public:
  // allFiles: copy every file, also where the folder holds it already.
  TUploadFolder(const TUploadContext& context, bool allFiles) : TUploadTarget(context), allFiles_(allFiles) {}

  TMessage MethodLine() const override { return Msg(TMessageId::UploadMethodNetwork); }
  // A folder per program, by its safe name.
  std::string PlaceOf(const TProgram& program) const override;
  TDialogStyle DialogStyle() const override { return {false, false}; }
  void Connect() override {}
  void EnterProgram(const TProgram& program) override;
  // Which payload files the folders hold already, looked at on every
  // processor at once.
  void ReadServerState() override;
  // A payload file whose copy already had the recorded size and checksum.
  bool IsCurrent(const TServerFile& file) override;
  TMessage SendLine(const TServerFile& file) const override;
  void StoreFile(const TServerFile& file) override { Copy(file, into_); }
  void StoreControlFile(const TServerFile& file) override;
  void Close(bool failed, const std::function<void()>& summary) override;

  std::string Location() const override;
  void DeleteProject() override;

 private:
  void Copy(const TServerFile& file, const std::string& into);
  std::string into_;  // the current program's folder with a separator
  const bool allFiles_;
  std::unordered_set<const TFile*> current_;
};
