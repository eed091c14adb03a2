#pragma once
// Where a library keeps the services it takes from a layer above it, the
// ones it cannot link. Start-up's wiring installs the running game's
// services once; tests install their doubles. Until then (and after Reset)
// the slot holds the library's unconnected default, whose every method
// reports its own call (tUnconnected below) and answers what the library
// can do alone, so a library still runs without its wiring and the hook
// census can name the slot that start-up forgot.
//
// A library holds one slot per services class, in its own source file:
//
//   constexpr char kArea[] = "ScreensEnv";
//   class cUnconnected final : public tUnconnected<Services, kArea> {
//     cScreen* CreateGameScreen(const char*) override { return Unconnected(__func__), nullptr; }
//   };
//   cUnconnected g_Unconnected;
//   tServiceSlot<Services> g_Slot(g_Unconnected);
#include "game/app/hook_defaults.h"

// The base of a library's unconnected default: each override calls
// Unconnected(__func__), so the call is counted and logged once under the
// area and the method's own name ("ScreensEnv.CreateGameScreen").
template <class T, const char* Area>
class tUnconnected : public T {
 public:
  static constexpr const char* kArea = Area;

 protected:
  static void Unconnected(const char* method) { HookDefaults::Called(Area, method); }
};

template <class T>
class tServiceSlot {
 public:
  // A slot whose default reports its calls.
  template <const char* Area>
  constexpr explicit tServiceSlot(tUnconnected<T, Area>& unconnected) noexcept
      : m_pArea(Area), m_pUnconnected(&unconnected), m_pServices(&unconnected) {}
  // A slot whose default is a plain answer of its own (an empty world),
  // not a missing connection; area still names the slot.
  constexpr tServiceSlot(const char* area, T& fallback) noexcept
      : m_pArea(area), m_pUnconnected(&fallback), m_pServices(&fallback) {}
  tServiceSlot(const tServiceSlot&) = delete;
  tServiceSlot& operator=(const tServiceSlot&) = delete;

  // The services from now on (the caller keeps them alive); none goes back
  // to the default.
  void Install(T* services) { m_pServices = services ? services : m_pUnconnected; }
  T& Get() const { return *m_pServices; }
  // Whether services other than the default are installed.
  bool Installed() const { return m_pServices != m_pUnconnected; }
  // Back to the default (tests' reset table).
  void Reset() { m_pServices = m_pUnconnected; }
  const char* Area() const { return m_pArea; }

 private:
  const char* m_pArea;
  T* m_pUnconnected;
  T* m_pServices;
};
