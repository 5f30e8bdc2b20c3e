// Stand-in for the update client: records the parameters it was started
// with in "started.txt" next to itself, one per line, then "END".
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring record(self, n);
  record = record.substr(0, record.find_last_of(L"\\/") + 1) + L"started.txt";
  FILE* f = _wfopen(record.c_str(), L"wb");
  if (!f || !argv) return 1;
  for (int i = 1; i < argc; ++i) {
    char text[1024];
    int len = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text, sizeof text, nullptr, nullptr);
    if (len > 0) std::fprintf(f, "%s\n", text);
  }
  std::fprintf(f, "END\n");
  std::fclose(f);
  LocalFree(argv);
  return 0;
}
