#pragma once
// Sound effects from "sfx/effects/" of the install folder, loaded once per
// name (compared without regard to case), and the registry of the game's
// variables that hold effect slots, which ReleaseAll resets to -1. Main
// thread only.
#include <cstdint>
#include <string>
#include <vector>

class cSoundBank;

class cEffectLibrary {
 public:
  explicit cEffectLibrary(cSoundBank& bank) : m_Bank(bank) {}

  int GetEffect(const char* name, uint32_t groupFlags, int voices);
  int PlayEffect(const char* name, bool loop, uint32_t groupFlags, int voices);
  void StopAll();
  void ReleaseAll();
  // Adds the address unless it is none or already there. A holder that goes
  // away before the next ReleaseAll withdraws it with UnregisterHandle;
  // cEffectHandle does both for its owner.
  void RegisterHandle(int* handle);
  void UnregisterHandle(int* handle);

  size_t EffectCount() const { return m_Effects.size(); }
  size_t HandleCount() const { return m_Handles.size(); }

 private:
  friend class cEffectHandle;
  // Puts `to` in the place of `from`, when `from` is registered.
  void MoveHandle(int* from, int* to) noexcept;

  struct Effect {
    std::string name;
    int slot;
  };
  cSoundBank& m_Bank;
  std::vector<Effect> m_Effects;  // in the order of loading
  std::vector<int*> m_Handles;    // in the order of registration
};

// An effect slot that the library resets to -1 in ReleaseAll, for as long
// as the handle exists: it registers itself whenever it is given a slot and
// withdraws when it goes away, so the library never writes into an owner
// that is gone. Moving hands the registration over; it cannot be copied.
// The library must outlive its handles.
class cEffectHandle {
 public:
  cEffectHandle() = default;  // bound to no library: never reset
  explicit cEffectHandle(cEffectLibrary& library, int slot = -1);
  ~cEffectHandle();
  cEffectHandle(cEffectHandle&& other) noexcept;
  cEffectHandle& operator=(cEffectHandle&& other) noexcept;
  cEffectHandle(const cEffectHandle&) = delete;
  cEffectHandle& operator=(const cEffectHandle&) = delete;

  // Holds the slot (-1 for none) and registers it.
  cEffectHandle& operator=(int slot);
  int Get() const { return m_nSlot; }
  operator int() const { return m_nSlot; }

 private:
  cEffectLibrary* m_pLibrary = nullptr;
  int m_nSlot = -1;
};

// The game's one effect manager, on the sound bank of the application object.
extern cEffectLibrary g_EffectLibrary;
