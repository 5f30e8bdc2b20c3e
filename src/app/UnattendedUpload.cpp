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
  TButton Ask(const std::string& id, const std::string& text, TMessageKind kind, const std::vector<TButton>& buttons,
              TButton defaultButton) override {
    return ui_.Ask(id, text, kind, buttons, defaultButton);
  }
  void ShowError(const std::string& text) override { ui_.ShowError(text); }
  void ShowWarning(const std::string& text) override { ui_.ShowWarning(text); }
  void ShowInformation(const std::string& text) override { ui_.ShowInformation(text); }
  void Status(const std::string&) override {}
  void Log(const std::string& line) override {
    if (!line.empty()) ui_.Log(line);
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
