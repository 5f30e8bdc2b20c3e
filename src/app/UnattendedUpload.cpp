// "-u": the upload engine of the upload page, run with the console's
// fixed answers.
#include "UnattendedUpload.h"

#include "model/NorvexUpdScript.h"
#include "persistence/ProjectDocument.h"
#include "persistence/AdminConfig.h"
#include "release/Interaction.h"
#include "release/ReleaseUpload.h"

namespace {

// The console prints status and log lines alike and every report of the
// engine is both; only the log lines (the page's record of the run) are
// printed, so each line appears once and transfer speeds do not flood it.
class TUploadConsole : public TInteraction {
 public:
  explicit TUploadConsole(TInteraction& ui) : ui_(ui) {}
  TButton Ask(const TMessage& question, TMessageKind kind, const std::vector<TButton>& buttons,
              TButton defaultButton) override {
    return ui_.Ask(question, kind, buttons, defaultButton);
  }
  void ShowError(const TMessage& message) override { ui_.ShowError(message); }
  void ShowWarning(const TMessage& message) override { ui_.ShowWarning(message); }
  void ShowInformation(const TMessage& message) override { ui_.ShowInformation(message); }
  void Status(const TMessage&) override {}
  void Log(const TMessage& line) override {
    if (!GermanText(line).empty()) ui_.Log(line);
  }
  void Progress(int position, int max) override { ui_.Progress(position, max); }
  bool CancelRequested() override { return ui_.CancelRequested(); }

 private:
  TInteraction& ui_;
};

}  // namespace

bool RunUnattendedUpload(TProjectDocument& document, TAdminConfiguration& settings, TInteraction& ui,
                         TUploadCounters* counters, std::map<std::string, TUploadCounters>* perProgram) {
  TUploadConsole console(ui);
  TReleaseUpload engine(settings, console);
  // The release run has just saved the project.
  const bool ok = static_cast<bool>(engine.Upload(document));
  if (counters) *counters = engine.Counters();
  if (perProgram) *perProgram = engine.ProgramCounters();
  return ok;
}
