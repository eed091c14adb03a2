#pragma once
// Music tracks from "sfx/music/" of the install folder, one current track at
// a time, with linear cross-fades: starting a track fades it in while every
// other track fades out, and a track that has faded out is released. Main
// thread only.
#include <string>
#include <vector>

class cSoundBank;

class cMusicPlayer {
 public:
  explicit cMusicPlayer(cSoundBank& bank) : m_Bank(bank) {}

  bool Play(const char* name, float fadeIn, float fadeOut);
  bool FadeOutAll(float seconds);
  void Update(float seconds);
  int GetCurrentSlot() const { return m_nCurrent; }
  void StopAll();
  void ReleaseAll();

  struct Track {
    std::string name;
    float fade = 0.0f;
    float rate = 0.0f;
    int slot = -1;
  };
  const std::vector<Track>& Tracks() const { return m_Tracks; }

 private:
  cSoundBank& m_Bank;
  std::vector<Track> m_Tracks;  // in the order of starting
  int m_nCurrent = -1;
};

// The game's one music manager, on the sound bank of the application object.
extern cMusicPlayer g_MusicPlayer;
