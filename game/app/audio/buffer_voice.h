#pragma once
// What both kinds of voice share: one plug-in buffer that the voice feeds as
// its stream source, and the voice operations that go to that buffer. The
// voice's mute is its own (volume 0), not the plug-in's buffer mute.
#include <atomic>
#include <climits>
#include <cstdint>
#include <string>

#include "game/app/audio/sound_voice.h"
#include "plugins/api/sound_interface.h"

// The most a sound may hold. A sound file may be as large as the file
// plug-in can say (its decoder reads no more of it than its samples); the
// samples of one decoded whole into memory take up to 128 MiB, twelve
// minutes of 44.1 kHz stereo, more than any effect or track.
constexpr int64_t kMaxMemorySoundBytes = int64_t{128} << 20;
constexpr int64_t kMaxStreamedSoundBytes = INT_MAX;
// Why a sound file of that size (as the plug-in says it, -1 beyond 2 GiB)
// is not taken under limit; empty when it is.
std::string SoundSizeRefusal(int size, int64_t limit);

class cBufferVoice : public cSoundVoice, public cSoundStreamSource {
 public:
  explicit cBufferVoice(cSoundInterface* sound) : m_pSound(sound) {}
  ~cBufferVoice() override;
  cBufferVoice(const cBufferVoice&) = delete;
  cBufferVoice& operator=(const cBufferVoice&) = delete;

  bool SetPause(bool pause) override;
  bool Stop() override;
  bool IsPlaying() override;
  bool SetVolume(float volume) override;
  float GetVolume() override;
  bool ChangeVolume(float delta) override;
  bool SetPan(float pan) override;
  float GetPan() override;
  bool ChangePan(float delta) override;
  bool SetFrequency(int hz) override;
  int GetFrequency() override;
  bool ChangeFrequency(int delta) override;
  bool IsLooping() override { return m_bLoop; }
  void SetMute(bool mute) override;
  bool IsMuted() override { return m_bMuted; }

  bool IsReady(cSoundBuffer*, int) override { return true; }
  bool GetReservedData(cSoundBuffer*, int, void** data, int* bytes) override;

  cSoundBuffer* Buffer() const { return m_pBuffer; }

 protected:
  // Detaches this voice from its buffer and gives the buffer back.
  void ReleaseBuffer();

  // Read by the refill, which may run on the plug-in's worker thread.
  std::atomic<bool> m_bLoop{false};
  cSoundInterface* m_pSound;
  cSoundBuffer* m_pBuffer = nullptr;
  bool m_bMuted = false;
  float m_fVolume = 1.0f;
};
