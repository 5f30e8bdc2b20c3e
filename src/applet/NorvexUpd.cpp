// NorvexUpd.cpl: one Control Panel entry that starts the installed update
// client in its configuration mode.
#include <cstring>
#include <filesystem>

#include "Cpl.h"
#include "base/FileUtil.h"
#include "system/SysUtils.h"

namespace {

constexpr const char* kCaption = "NorvexUpdate";
constexpr const char* kHelp = "NorvexUpdate - Software Updates im Handumdrehen";
constexpr const char* kClientExe = "NorvexUpdate.exe";
// The applet's icon in the module's resources (Windows builds).
constexpr int kIconId = 1;

template <size_t N>
void CopyText(char (&target)[N], const char* text) {
  std::strncpy(target, text, N - 1);
  target[N - 1] = '\0';
}

// Starts the client found through its App Paths entry with "/CONFIG";
// without an entry or without the file nothing happens. Only a full path
// is started: a client looked up relative to the Control Panel's current
// folder could be anybody's program.
void AppletModuleActivate() {
  try {
    const std::string folder = AppPathsFolder(kClientExe);
    if (folder.empty()) return;
    const auto client = U8Path(folder + kClientExe);
    std::error_code ec;
    if (client.is_absolute() && std::filesystem::is_regular_file(client, ec))
      StartProgram(PathToU8(client), {"/CONFIG"});
  } catch (...) {
    // Nothing may escape into the Control Panel.
  }
}

}  // namespace

NVX_CPL_EXPORT LONG NVX_CPL_CALL CPlApplet(HWND hwndCPl, UINT msg, LPARAM lParam1, LPARAM lParam2) {
  switch (msg) {
    case CPL_INIT:
      return 1;
    case CPL_GETCOUNT:
      return 1;
    case CPL_INQUIRE: {
      auto* info = reinterpret_cast<CPLINFO*>(lParam2);
      if (lParam1 != 0 || !info) return 1;
      info->idIcon = kIconId;
      info->idName = CPL_DYNAMIC_RES;  // the texts come with CPL_NEWINQUIRE
      info->idInfo = CPL_DYNAMIC_RES;
      info->lData = 0;
      return 0;
    }
    case CPL_NEWINQUIRE: {
      auto* info = reinterpret_cast<NEWCPLINFOA*>(lParam2);
      if (lParam1 != 0 || !info) return 1;
      std::memset(info, 0, sizeof *info);
      info->dwSize = sizeof *info;
#ifdef _WIN32
      HMODULE self = nullptr;
      GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCSTR>(&CPlApplet), &self);
      info->hIcon = LoadIconA(self, MAKEINTRESOURCEA(kIconId));
#endif
      CopyText(info->szName, kCaption);
      CopyText(info->szInfo, kHelp);
      return 0;
    }
    case CPL_DBLCLK:
      if (lParam1 != 0) return 1;
      AppletModuleActivate();
      return 0;
    case CPL_SELECT:
    case CPL_STOP:
    case CPL_EXIT:
      return 0;
    default:
      return 0;
  }
}
