/*
 * Loads effects into the sound bank once per name and keeps the list of names and slots that later
 * requests search. StopAll silences the listed slots but leaves them loaded; ReleaseAll gives them
 * back and writes -1 through the registered addresses. A cEffectHandle keeps the address of its
 * own slot number in that registry correct as it is moved or destroyed.
 */
#include "game/app/audio/effect_library.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/app/paths.h"
#include "game/app/resources.h"
#include "game/app/audio/sound_bank.h"

// Built on the application object's sound bank, which is built first and so
// released after it.
cEffectLibrary g_EffectLibrary(tServiceRef<cSoundBank>::Instance());

int cEffectLibrary::GetEffect(const char* name, uint32_t groupFlags, int voices) {
  if (!name) return -1;
  // An effect already loaded keeps the flags and voice count of its first load; those passed now
  // are ignored.
  for (const Effect& e : m_Effects)
    if (strcasecmp(e.name.c_str(), name) == 0) return e.slot;
  char path[cSoundBank::kNameSize];
  std::snprintf(path, sizeof path, "%s%s", InstallPath("sfx/effects/"), name);
  // Bit 0 is set whatever the caller asks: flags of 4 reach the bank as 5.
  const int slot = m_Bank.Load(ResolveSoundFile(path), voices, 1, groupFlags | 1u);
  // A failed load is not recorded, so the next request tries again.
  if (slot < 0) return -1;
  m_Effects.push_back({std::string(name, strnlen(name, cSoundBank::kNameSize - 1)), slot});
  return slot;
}

int cEffectLibrary::PlayEffect(const char* name, bool loop, uint32_t groupFlags, int voices) {
  const int slot = GetEffect(name, groupFlags, voices);
  if (slot < 0 || !m_Bank.Play(slot, loop)) return -1;
  return slot;
}

void cEffectLibrary::StopAll() {
  for (const Effect& e : m_Effects) m_Bank.Stop(e.slot);
}

void cEffectLibrary::ReleaseAll() {
  for (const Effect& e : m_Effects) m_Bank.Release(e.slot);
  m_Effects.clear();
  for (int* handle : m_Handles) *handle = -1;
  // The addresses are forgotten too: each registration serves for one reset.
  m_Handles.clear();
}

void cEffectLibrary::RegisterHandle(int* handle) {
  if (!handle || std::find(m_Handles.begin(), m_Handles.end(), handle) != m_Handles.end()) return;
  m_Handles.push_back(handle);
}

void cEffectLibrary::UnregisterHandle(int* handle) {
  m_Handles.erase(std::remove(m_Handles.begin(), m_Handles.end(), handle), m_Handles.end());
}

// Rewrites the entry in place and allocates nothing, so the handle moves can be noexcept.
void cEffectLibrary::MoveHandle(int* from, int* to) noexcept {
  for (int*& handle : m_Handles)
    if (handle == from) handle = to;
}

cEffectHandle::cEffectHandle(cEffectLibrary& library, int slot) : m_pLibrary(&library), m_nSlot(slot) {
  m_pLibrary->RegisterHandle(&m_nSlot);
}

cEffectHandle::~cEffectHandle() {
  if (m_pLibrary) m_pLibrary->UnregisterHandle(&m_nSlot);
}

cEffectHandle::cEffectHandle(cEffectHandle&& other) noexcept : m_pLibrary(other.m_pLibrary), m_nSlot(other.m_nSlot) {
  if (m_pLibrary) m_pLibrary->MoveHandle(&other.m_nSlot, &m_nSlot);
  // With no library left, the moved-from handle withdraws nothing when it is destroyed.
  other.m_pLibrary = nullptr;
  other.m_nSlot = -1;
}

cEffectHandle& cEffectHandle::operator=(cEffectHandle&& other) noexcept {
  if (this == &other) return *this;
  // Withdrawn first, or taking over the other's entry could list this address twice.
  if (m_pLibrary) m_pLibrary->UnregisterHandle(&m_nSlot);
  m_pLibrary = other.m_pLibrary;
  m_nSlot = other.m_nSlot;
  if (m_pLibrary) m_pLibrary->MoveHandle(&other.m_nSlot, &m_nSlot);
  other.m_pLibrary = nullptr;
  other.m_nSlot = -1;
  return *this;
}

cEffectHandle& cEffectHandle::operator=(int slot) {
  m_nSlot = slot;
  // ReleaseAll empties the registry, so a slot got afterwards registers anew.
  if (m_pLibrary && slot >= 0) m_pLibrary->RegisterHandle(&m_nSlot);
  return *this;
}
