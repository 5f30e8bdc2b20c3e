#pragma once
// The unattended mode, "NorvexAdmin -p PROJECT -s [-u]": creates (and
// uploads) a release without any window. Questions get the fixed answers
// of UnattendedAnswers(); status lines go to stdout, warnings and errors
// to stderr.
#include <string>
#include <utility>
#include <vector>

#include "release/Interaction.h"

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The question ids with their fixed answer, and a line that explains them
// (for --help).
struct TUnattendedAnswer {
  std::string id;
  TButton answer;
  std::string explanation;
};
const std::vector<TUnattendedAnswer>& UnattendedAnswers();

// TInteraction for a console without anyone in front of it.
class TConsoleInteraction : public TInteraction {
 public:
  TButton Ask(const std::string& id, const std::string& text, TMessageKind kind, const std::vector<TButton>& buttons,
              TButton defaultButton) override;
  void ShowError(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  void ShowInformation(const std::string& text) override;
  void Status(const std::string& text) override;
  void Log(const std::string& line) override;
};

// German caption of a button ("Ja", "Abbrechen", ...).
std::string ButtonCaption(TButton b);
// "\r\n" of the messages becomes the console's "\n".
std::string ConsoleText(const std::string& text);

int RunUnattended(const std::string& projectFile, bool upload);
