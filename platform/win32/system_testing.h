#pragma once
// Test controls of the system services: the simulated desktop, the message
// boxes shown, the local time and the library journal.
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/system.h"

namespace win32_system {
struct DesktopSettings {
  BOOL screenSaverActive = TRUE;
  int keyboardSpeed = 31;   // 0..31
  int mouseSpeed = 10;      // 1..20
  unsigned caretBlinkTime = 530;
  bool keyboardQueryFails = false;
  bool mouseQueryFails = false;
  DEVMODEA displayMode{};   // the current mode
  bool displayQueryFails = false;
  bool displayChangeFails = false;
  std::vector<DEVMODEA> displayChanges;  // every mode set, in order
  int cursorCount = 0;
  // The login name GetUserNameA reports; empty asks the host.
  std::string userName;
  bool userNameFails = false;
};
// The simulated desktop; tests change it freely.
DesktopSettings& Desktop();
void ResetDesktop();

struct MessageBoxRecord {
  std::string text, caption;
  unsigned type;
};
const std::vector<MessageBoxRecord>& MessageBoxes();
void ClearMessageBoxes();

// Tests fix the local time (none restores the clock).
void SetLocalTimeSource(std::function<SYSTEMTIME()> source);

// The library names loaded and freed, in order (tests check unload order).
const std::vector<std::string>& LibraryJournal();
void ClearLibraryJournal();
}  // namespace win32_system
