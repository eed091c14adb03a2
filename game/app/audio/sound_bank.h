#pragma once
// Every loaded sound of the game. A sound lives in one of 128 slots; the
// slot number is the handle the game keeps (-1: none). A slot holds one or
// more voices of the same file so a sound can overlap itself, and a group
// mask (1 effects, 2 music, 4 silenced while the in-game menu is open; 0
// belongs to every group). Main thread only.
#include <cstdint>

#include "game/app/service_ref.h"

class cSoundVoice;

class cSoundBank {
 public:
  static constexpr int kSlots = 128;
  static constexpr int kNameSize = 260;
  static constexpr int kStreamDecodeBytes = 0x40000;

  cSoundBank();
  ~cSoundBank();
  cSoundBank(const cSoundBank&) = delete;
  cSoundBank& operator=(const cSoundBank&) = delete;

  // kind 0: streamed voices, any other: in-memory voices. -1 when all slots
  // are used. A file that cannot be played still gives a slot.
  int Load(const char* path, int voices, int kind, uint32_t groupMask);
  bool Release(int slot);
  bool ReleaseGroup(uint32_t mask);
  bool ReleaseAll();

  bool Play(int slot, bool loop);
  bool Stop(int slot);
  float GetVolume(int slot);
  void SetVolume(int slot, float volume);
  void ChangeVolume(int slot, float delta);
  float GetPan(int slot);
  void SetPan(int slot, float pan);
  void ChangePan(int slot, float delta);
  float GetFrequency(int slot);
  void SetFrequency(int slot, float hz);
  void ChangeFrequency(int slot, float delta);
  void SetMute(int slot, bool mute);
  bool IsMuted(int slot);

  void SetGroupVolume(uint32_t mask, float volume);
  void ChangeGroupVolume(uint32_t mask, float delta);
  void SetGroupPan(uint32_t mask, float pan);
  void ChangeGroupPan(uint32_t mask, float delta);
  void SetGroupFrequency(uint32_t mask, float hz);
  void ChangeGroupFrequency(uint32_t mask, float delta);
  void SetGroupMute(uint32_t mask, bool mute);

  int GetVoiceCount(int slot);
  cSoundVoice* GetVoice(int slot, int index);

  // Not in the original's list of queries, for tests and diagnostics.
  bool IsUsed(int slot) const;
  uint32_t GroupMask(int slot) const;
  const char* FileName(int slot) const;
  int UsedCount() const { return m_nUsed; }

 private:
  struct Slot {
    cSoundVoice** voices = nullptr;
    uint32_t groupMask = 0;
    int voiceCount = 0;
    int lastVoice = 0;
    char fileName[kNameSize] = {};
  };
  // The slot's voices when it is in range and has any, else null.
  Slot* Voiced(int slot);
  bool InGroup(int slot, uint32_t mask) const;
  template <class F>
  void ForGroup(uint32_t mask, F f);

  Slot m_Slots[kSlots];
  int m_Order[kSlots];     // used slots first, then the free ones
  int m_Position[kSlots];  // where each slot stands in m_Order
  int m_nUsed = 0;
};

// The application object's sound bank (g_App.m_SoundBank): built on first
// use, released at exit.
template <>
cSoundBank& tServiceRef<cSoundBank>::Instance();
