#pragma once
// The Control Panel applet interface: the entry point CPlApplet, its
// messages and the two inquiry structures. On Windows they come from
// <cpl.h>; elsewhere they are defined here with the same layout, so a host
// can load the applet the same way.

#ifdef _WIN32
#include <windows.h>
#include <cpl.h>
#define NVX_CPL_EXPORT extern "C" __declspec(dllexport)
#define NVX_CPL_CALL APIENTRY
#else
#include <cstdint>

using HWND = void*;
using HICON = void*;
using UINT = unsigned int;
using DWORD = uint32_t;
using LONG = int32_t;
using LONG_PTR = intptr_t;
using LPARAM = intptr_t;

constexpr UINT CPL_INIT = 1;
constexpr UINT CPL_GETCOUNT = 2;
constexpr UINT CPL_INQUIRE = 3;
constexpr UINT CPL_SELECT = 4;
constexpr UINT CPL_DBLCLK = 5;
constexpr UINT CPL_STOP = 6;
constexpr UINT CPL_EXIT = 7;
constexpr UINT CPL_NEWINQUIRE = 8;
constexpr int CPL_DYNAMIC_RES = 0;

struct CPLINFO {
  int idIcon;
  int idName;
  int idInfo;
  LONG_PTR lData;
};

struct NEWCPLINFOA {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHelpContext;
  LONG_PTR lData;
  HICON hIcon;
  char szName[32];
  char szInfo[64];
  char szHelpFile[128];
};

#define NVX_CPL_EXPORT extern "C" __attribute__((visibility("default")))
#define NVX_CPL_CALL
#endif

using TCPlAppletProc = LONG(NVX_CPL_CALL*)(HWND hwndCPl, UINT msg, LPARAM lParam1, LPARAM lParam2);
