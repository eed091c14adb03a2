/*
 * Answers Win32 desktop, message box, time, user name and library calls from an in-memory desktop
 * and the host's own services. Settings, display mode and cursor calls share the one object behind
 * Desktop(), so a value that a setter stores is what the matching query reads back, and the fail
 * flags there make chosen calls fail. Message boxes and library loads go into separate journals
 * with their own clearing calls. A library handle is dlopen's own, passed unchanged from
 * LoadLibraryA to GetProcAddress and FreeLibrary.
 */
#include "platform/win32/system.h"
#include "platform/win32/system_testing.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>
#include <strings.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include "platform/base/path_text.h"
#include "platform/win32/diagnostics.h"
#include "platform/win32/name_gate.h"
#include "platform/win32/path_resolve.h"

namespace win32_system {
namespace {
DesktopSettings MakeDefaultDesktop() {
  DesktopSettings d;
  std::memset(&d.displayMode, 0, sizeof d.displayMode);
  d.displayMode.dmSize = sizeof(DEVMODEA);
  d.displayMode.dmBitsPerPel = 32;
  d.displayMode.dmPelsWidth = 1920;
  d.displayMode.dmPelsHeight = 1080;
  d.displayMode.dmDisplayFrequency = 60;
  return d;
}
std::vector<MessageBoxRecord> g_boxes;
std::function<SYSTEMTIME()> g_timeSource;
std::vector<std::string> g_libraries;
// Keyed by the dlopen handle, since FreeLibrary is given nothing else from which to journal the
// name.
std::map<void*, std::string> g_libraryNames;
}  // namespace

// Built on the first call, so start-up code in another file can use it before this file's globals
// are ready.
DesktopSettings& Desktop() {
  static DesktopSettings desktop = MakeDefaultDesktop();
  return desktop;
}
// Assigns into the same object, so references from Desktop() stay valid. The list of display
// changes and the cursor count start over too; the message box and library journals are kept.
void ResetDesktop() { Desktop() = MakeDefaultDesktop(); }
const std::vector<MessageBoxRecord>& MessageBoxes() { return g_boxes; }
void ClearMessageBoxes() { g_boxes.clear(); }
void SetLocalTimeSource(std::function<SYSTEMTIME()> source) { g_timeSource = std::move(source); }
const std::vector<std::string>& LibraryJournal() { return g_libraries; }
void ClearLibraryJournal() { g_libraries.clear(); }
}  // namespace win32_system

using win32_system::Desktop;

// The action decides what data points to: a BOOL, a DWORD or an int. The set action reads param
// instead and ignores data.
BOOL SystemParametersInfoA(unsigned action, unsigned param, void* data, unsigned) {
  auto& d = Desktop();
  switch (action) {
    case SPI_GETSCREENSAVEACTIVE:
      if (!data) return FALSE;
      *static_cast<BOOL*>(data) = d.screenSaverActive;
      return TRUE;
    case SPI_SETSCREENSAVEACTIVE:
      d.screenSaverActive = param ? TRUE : FALSE;
      return TRUE;
    case SPI_GETKEYBOARDSPEED:
      if (!data || d.keyboardQueryFails) return FALSE;
      *static_cast<DWORD*>(data) = static_cast<DWORD>(d.keyboardSpeed);
      return TRUE;
    case SPI_GETMOUSESPEED:
      if (!data || d.mouseQueryFails) return FALSE;
      *static_cast<int*>(data) = d.mouseSpeed;
      return TRUE;
    default:
      return FALSE;
  }
}

unsigned GetCaretBlinkTime() { return Desktop().caretBlinkTime; }

BOOL EnumDisplaySettingsA(const char*, DWORD mode, DEVMODEA* record) {
  auto& d = Desktop();
  if (!record || mode != ENUM_CURRENT_SETTINGS || d.displayQueryFails) return FALSE;
  *record = d.displayMode;
  return TRUE;
}

long ChangeDisplaySettingsA(DEVMODEA* record, DWORD) {
  auto& d = Desktop();
  if (!record || d.displayChangeFails) return DISP_CHANGE_FAILED;
  // The whole record is journalled and becomes the current mode; dmFields is not consulted, so a
  // field left at zero is stored as zero.
  d.displayChanges.push_back(*record);
  d.displayMode = *record;
  return DISP_CHANGE_SUCCESSFUL;
}

int MessageBoxA(HWND, const char* text, const char* caption, unsigned type) {
  std::string t = text ? text : "", c = caption ? caption : "";
  diagnostics::MessageBox(c, t);
  win32_system::g_boxes.push_back({t, c, type});
  return IDOK;
}

int ShowCursor(BOOL show) {
  auto& d = Desktop();
  // A running count, as in Win32: from 0, a show returns 1 and the hide after it returns 0.
  d.cursorCount += show ? 1 : -1;
  return d.cursorCount;
}

void GetLocalTime(SYSTEMTIME* out) {
  if (!out) return;
  if (win32_system::g_timeSource) {
    *out = win32_system::g_timeSource();
    return;
  }
  struct timeval tv;
  ::gettimeofday(&tv, nullptr);
  struct tm local;
  ::localtime_r(&tv.tv_sec, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become year 2024, month 1.
  out->wYear = static_cast<uint16_t>(local.tm_year + 1900);
  out->wMonth = static_cast<uint16_t>(local.tm_mon + 1);
  out->wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
  out->wDay = static_cast<uint16_t>(local.tm_mday);
  out->wHour = static_cast<uint16_t>(local.tm_hour);
  out->wMinute = static_cast<uint16_t>(local.tm_min);
  out->wSecond = static_cast<uint16_t>(local.tm_sec);
  out->wMilliseconds = static_cast<uint16_t>(tv.tv_usec / 1000);
}

HMODULE LoadLibraryA(const char* path) {
  if (!path || !*path) return nullptr;
  std::string p = path_text::ToSlashes(path);
  // Swapped before Resolve, so the case-blind search looks for the .so file: "Sound.DLL" becomes
  // "Sound.so". A bare ".dll" has only four characters and stays as it is.
  if (p.size() > 4 && ::strcasecmp(p.c_str() + p.size() - 4, ".dll") == 0) p.replace(p.size() - 4, 4, ".so");
  p = path_resolve::Resolve(p);
  // dlopen searches the library path for names without '/'; the game always
  // names a file, so make that explicit.
  if (p.find('/') == std::string::npos) p = "./" + p;
  // The loader opens the name and waits: a pipe there would hold the
  // program for ever, and a device would be read without end. Only a
  // regular file is handed over; anything else is named and counts as a
  // library that is not there.
  if (!name_gate::Check(p)) return nullptr;
  // RTLD_NOW binds every function at once, so an unresolved symbol fails the load here rather than
  // a later call. RTLD_LOCAL keeps one library's symbols from satisfying those of another.
  void* handle = ::dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  win32_system::g_libraries.push_back("load " + p);
  win32_system::g_libraryNames[handle] = p;
  return handle;
}

void* GetProcAddress(HMODULE module, const char* name) {
  if (!module || !name) return nullptr;
  return ::dlsym(module, name);
}

BOOL FreeLibrary(HMODULE module) {
  if (!module) return FALSE;
  auto it = win32_system::g_libraryNames.find(module);
  // A handle without a recorded name is still closed, but leaves no journal entry.
  if (it != win32_system::g_libraryNames.end()) {
    win32_system::g_libraries.push_back("free " + it->second);
    win32_system::g_libraryNames.erase(it);
  }
  return ::dlclose(module) == 0 ? TRUE : FALSE;
}

HMODULE GetModuleHandleA(const char* name) {
  // Only the program itself can be asked for, by a null name; it is opened once and the same
  // handle is returned afterwards.
  if (name) return nullptr;
  static void* self = ::dlopen(nullptr, RTLD_NOW);
  return self;
}

BOOL GetUserNameA(char* buffer, DWORD* size) {
  if (!size) return FALSE;
  const win32_system::DesktopSettings& desktop = win32_system::Desktop();
  if (desktop.userNameFails) return FALSE;
  std::string name = desktop.userName;
  // The name set on the desktop wins, then the account of the effective user, then USER.
  if (name.empty()) {
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name) name = entry->pw_name;
    else if (const char* user = std::getenv("USER")) name = user;
  }
  if (name.empty()) return FALSE;
  // Counts the terminator: "player" needs 7, so a size of 6 fails with *size set to 7 and the
  // buffer untouched.
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), needed);
  *size = needed;
  return TRUE;
}
