/*
 * Keeps a list of music tracks, each looping in a bank slot, and crossfades between them. Play and
 * FadeOutAll set the rate at which a track's fade changes per second; Update has to be called with
 * the elapsed seconds to move the fades, set the volumes and release tracks that have faded out.
 * m_nCurrent is the slot of the track last asked for, or -1.
 */
#include "game/app/audio/music_player.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "game/app/resources.h"
#include "game/app/audio/sound_bank.h"

namespace {
constexpr float kGone = -1000000.0f;  // fades to 0 within any update
// A fade of 2 seconds gives 0.5 in and -0.5 out. A fade-in of 0 gives 0, which Update skips.
float InRate(float seconds) { return seconds > 0.0f ? 1.0f / seconds : 0.0f; }
float OutRate(float seconds) { return seconds > 0.0f ? -1.0f / seconds : kGone; }
}  // namespace

// Built on the application object's sound bank, which is built first and so
// released after it.
cMusicPlayer g_MusicPlayer(tServiceRef<cSoundBank>::Instance());

// A listed track goes on from its present fade instead of restarting: at 0.4 with a fade-in of 2
// seconds it is full after 1.2 seconds. The others fade out, even if the new track then fails to
// load.
bool cMusicPlayer::Play(const char* name, float fadeIn, float fadeOut) {
  if (!name) return false;
  bool found = false;
  for (Track& t : m_Tracks) {
    if (strcasecmp(t.name.c_str(), name) == 0) {
      found = true;
      m_nCurrent = t.slot;
      t.rate = InRate(fadeIn);
    } else {
      t.rate = OutRate(fadeOut);
    }
  }
  if (!found) {
    char path[cSoundBank::kNameSize];
    std::snprintf(path, sizeof path, "%s%s", InstallPath("sfx/music/"), name);
    const int slot = m_Bank.Load(ResolveSoundFile(path), 1, 1, 2);
    m_nCurrent = slot;
    if (slot != -1) {
      Track t;
      t.name.assign(name, strnlen(name, cSoundBank::kNameSize - 1));
      t.rate = InRate(fadeIn);
      t.slot = slot;
      m_Tracks.push_back(t);
      // Silent before it starts, so nothing is heard ahead of the first Update.
      m_Bank.SetVolume(slot, 0.0f);
      m_Bank.Play(slot, true);
      m_Bank.SetVolume(slot, 0.0f);
    }
  }
  return m_nCurrent != -1;
}

bool cMusicPlayer::FadeOutAll(float seconds) {
  for (Track& t : m_Tracks) t.rate = OutRate(seconds);
  return !m_Tracks.empty();
}

void cMusicPlayer::Update(float seconds) {
  bool ended = false;
  for (Track& t : m_Tracks) {
    if (t.rate == 0.0f) continue;
    t.fade = std::clamp(t.fade + seconds * t.rate, 0.0f, 1.0f);
    m_Bank.SetVolume(t.slot, g_App.m_fMediaMusicVolume * t.fade);
    if (t.fade <= 0.0f && t.rate < 0.0f) ended = true;
    // Rate 0 marks a settled track, which later updates pass over.
    if (t.fade >= 1.0f) t.rate = 0.0f;
  }
  if (!ended) return;
  std::vector<Track> kept;
  for (Track& t : m_Tracks) {
    // A track that faded out has ended; one started silent (fade-in 0) waits
    // for its fade-in and is kept.
    if (t.fade > 0.0f || t.rate >= 0.0f) {
      kept.push_back(std::move(t));
    } else {
      m_Bank.Stop(t.slot);
      m_Bank.Release(t.slot);
      if (t.slot == m_nCurrent) m_nCurrent = -1;  // no stale number for a released slot
    }
  }
  m_Tracks = std::move(kept);
}

void cMusicPlayer::StopAll() {
  m_nCurrent = -1;
  for (Track& t : m_Tracks) m_Bank.Stop(t.slot);
  m_Tracks.clear();
}

// Unlike StopAll, also gives the slots back to the bank.
void cMusicPlayer::ReleaseAll() {
  m_nCurrent = -1;
  for (Track& t : m_Tracks) {
    m_Bank.Stop(t.slot);
    m_Bank.Release(t.slot);
  }
  m_Tracks.clear();
}
