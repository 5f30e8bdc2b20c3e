// Fixed answers for the tests of the installer helper interface. Results
// live in static buffers, as the real library keeps them.
#include <cstring>
#include <string>

#ifdef _WIN32
#define FAKE_API extern "C" __declspec(dllexport) const char* __stdcall
#else
#define FAKE_API extern "C" __attribute__((visibility("default"))) const char*
#endif

namespace {
const char* const kProduct = "{6F1A2B3C-0000-4000-8000-000000000001}";
thread_local std::string result;

const char* Keep(std::string text) {
  result = std::move(text);
  return result.c_str();
}

bool EndsWith(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}
}  // namespace

FAKE_API ProductCodeFromPackage(const char* package) {
  return EndsWith(package ? package : "", ".msi") ? kProduct : "";
}

FAKE_API NameFromProductCode(const char* code) {
  return code && std::strcmp(code, kProduct) == 0 ? "Norvex Testprodukt" : "";
}

FAKE_API PathFromProductCode(const char* code) {
  if (!code || std::strcmp(code, kProduct) != 0) return "";
  return "{C0000000-0000-4000-8000-00000000000A}=/opt/testprodukt/app.exe\r\n"
         "{C0000000-0000-4000-8000-00000000000B}=/opt/testprodukt/hilfe/";
}

FAKE_API ProductNameCodes() {
  return "Norvex Testprodukt={6F1A2B3C-0000-4000-8000-000000000001}\r\nAnderes Produkt={6F1A2B3C-0000-4000-8000-000000000002}";
}

// Echoes its arguments so the tests see that both arrive in order.
FAKE_API PathFromCodeAndComponent(const char* product, const char* component) {
  return Keep(std::string("/opt/") + (product ? product : "") + "/" + (component ? component : "") + "/app.exe");
}
