// A Control Panel stand-in: loads an applet with LoadLibrary and walks the
// message sequence the Control Panel sends, printing what the applet
// answers. Exit status 0 when the applet kept to the protocol.
#include <windows.h>
#include <cpl.h>

#include <cstdio>
#include <cstring>

namespace {

// Counts failed checks without stopping the run; the final line prints it and main exits with 0
// only while it is still zero.
int failures = 0;

// Records a protocol break and carries on, so every later message of the sequence is still sent
// and its answer printed.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAILED %s\n", what);
    ++failures;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, the applet path; a wrong call exits with 2, while a load failure or a
  // failed check exits with 1.
  if (argc != 2) {
    std::printf("usage: NorvexCplHost APPLET.cpl\n");
    return 2;
  }
  HMODULE module = LoadLibraryA(argv[1]);
  if (!module) {
    std::printf("LoadLibrary failed: %lu\n", GetLastError());
    return 1;
  }
  // The cast through void* turns the FARPROC from GetProcAddress into the APPLET_PROC type that
  // CPlApplet has.
  auto proc = reinterpret_cast<APPLET_PROC>(reinterpret_cast<void*>(GetProcAddress(module, "CPlApplet")));
  if (!proc) {
    std::printf("no CPlApplet export\n");
    return 1;
  }
  HWND owner = GetDesktopWindow();
  // The order is INIT, GETCOUNT, then for each applet INQUIRE, NEWINQUIRE, DBLCLK and STOP, and
  // finally one EXIT.
  Check(proc(owner, CPL_INIT, 0, 0) != 0, "CPL_INIT");
  LONG count = proc(owner, CPL_GETCOUNT, 0, 0);
  std::printf("count=%ld\n", count);
  for (LONG i = 0; i < count; ++i) {
    // All four fields start at -1, so a field the applet leaves unwritten shows as -1 in the
    // printed line.
    CPLINFO info{-1, -1, -1, -1};
    Check(proc(owner, CPL_INQUIRE, i, reinterpret_cast<LPARAM>(&info)) == 0, "CPL_INQUIRE");
    std::printf("inquire icon=%d name=%d info=%d\n", info.idIcon, info.idName, info.idInfo);
    // The icon the Control Panel loads from the applet's resources.
    Check(LoadIconA(module, MAKEINTRESOURCEA(info.idIcon)) != nullptr, "icon resource");

    NEWCPLINFOA newInfo;
    // The 0x5A filler makes every byte the applet leaves alone non-zero; dwSize is set afterwards
    // and must still hold the struct size after the call.
    std::memset(&newInfo, 0x5A, sizeof newInfo);
    newInfo.dwSize = sizeof newInfo;
    Check(proc(owner, CPL_NEWINQUIRE, i, reinterpret_cast<LPARAM>(&newInfo)) == 0, "CPL_NEWINQUIRE");
    Check(newInfo.dwSize == sizeof newInfo, "NEWCPLINFO size");
    Check(newInfo.hIcon != nullptr, "NEWCPLINFO icon");
    std::printf("name=%s\ninfo=%s\n", newInfo.szName, newInfo.szInfo);
    if (newInfo.hIcon) {
      ICONINFO iconInfo{};
      BITMAP bitmap{};
      // GetIconInfo hands back bitmaps that the caller must delete; the width is taken from the
      // mask, which every icon has, while hbmColor is null for a monochrome icon.
      if (GetIconInfo(newInfo.hIcon, &iconInfo)) {
        GetObjectA(iconInfo.hbmMask, sizeof bitmap, &bitmap);
        std::printf("icon width=%ld\n", bitmap.bmWidth);
        if (iconInfo.hbmColor) DeleteObject(iconInfo.hbmColor);
        DeleteObject(iconInfo.hbmMask);
      }
    }
    // The lData from CPL_INQUIRE goes back with DBLCLK and STOP, and each must return 0.
    Check(proc(owner, CPL_DBLCLK, i, info.lData) == 0, "CPL_DBLCLK");
    Check(proc(owner, CPL_STOP, i, info.lData) == 0, "CPL_STOP");
  }
  Check(proc(owner, CPL_EXIT, 0, 0) == 0, "CPL_EXIT");
  FreeLibrary(module);
  std::printf("done failures=%d\n", failures);
  return failures == 0 ? 0 : 1;
}
