#pragma once
// Desktop-wide settings, display modes, message boxes, the cursor, local
// time and libraries. Nothing here changes the host desktop: settings and
// display modes are kept in a simulated desktop that tests can set up and
// read back.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

// SystemParametersInfoA actions.
constexpr unsigned SPI_GETKEYBOARDSPEED = 0x000A;
constexpr unsigned SPI_GETSCREENSAVEACTIVE = 0x0010;
constexpr unsigned SPI_SETSCREENSAVEACTIVE = 0x0011;
constexpr unsigned SPI_GETMOUSESPEED = 0x0070;
BOOL SystemParametersInfoA(unsigned action, unsigned param, void* data, unsigned winIni);
unsigned GetCaretBlinkTime();

// The display-mode record, laid out as the 156 bytes the original passes.
#pragma pack(push, 1)
struct DEVMODEA {
  char dmDeviceName[32];
  uint16_t dmSpecVersion, dmDriverVersion, dmSize, dmDriverExtra;
  uint32_t dmFields;
  int32_t dmPosition[4];
  int16_t dmColor, dmDuplex, dmYResolution, dmTTOption, dmCollate;
  char dmFormName[32];
  uint16_t dmLogPixels;
  uint32_t dmBitsPerPel;
  uint32_t dmPelsWidth;
  uint32_t dmPelsHeight;
  uint32_t dmDisplayFlags;
  uint32_t dmDisplayFrequency;
  uint32_t dmReserved[8];
};
#pragma pack(pop)
static_assert(sizeof(DEVMODEA) == 156, "display-mode record is 156 bytes");

constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;
constexpr DWORD CDS_FULLSCREEN = 0x4;
constexpr long DISP_CHANGE_SUCCESSFUL = 0;
constexpr long DISP_CHANGE_FAILED = -1;
BOOL EnumDisplaySettingsA(const char* device, DWORD mode, DEVMODEA* record);
long ChangeDisplaySettingsA(DEVMODEA* record, DWORD flags);

// Message boxes: the text goes to stderr and into a journal; every box is
// answered with OK.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr int IDOK = 1;
int MessageBoxA(HWND owner, const char* text, const char* caption, unsigned type);

int ShowCursor(BOOL show);

struct SYSTEMTIME {
  uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
void GetLocalTime(SYSTEMTIME* time);

// Libraries: "x.dll" names load "x.so" with dlopen.
// The user's login name; *size in: the buffer's size, out: the length with
// the terminator (the size needed when it does not fit, which fails).
BOOL GetUserNameA(char* buffer, DWORD* size);

HMODULE LoadLibraryA(const char* path);
void* GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
HMODULE GetModuleHandleA(const char* name);
