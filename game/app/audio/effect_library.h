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
  // away before the next ReleaseAll withdraws it with UnregisterHandle.
  void RegisterHandle(int* handle);
  void UnregisterHandle(int* handle);

  size_t EffectCount() const { return m_Effects.size(); }
  size_t HandleCount() const { return m_Handles.size(); }

 private:
  struct Effect {
    std::string name;
    int slot;
  };
  cSoundBank& m_Bank;
  std::vector<Effect> m_Effects;  // in the order of loading
  std::vector<int*> m_Handles;    // in the order of registration
};

// The game's one effect manager, on the sound bank of the application object.
extern cEffectLibrary g_EffectLibrary;
