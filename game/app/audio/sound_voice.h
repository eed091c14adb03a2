#pragma once
// One playable instance of a sound file: it owns one buffer of the sound
// plug-in and is that buffer's stream source. Voices are made and destroyed
// by the sound bank.

class cSoundVoice {
 public:
  virtual bool Play(bool loop) = 0;
  virtual bool SetPause(bool pause) = 0;
  virtual bool Stop() = 0;
  virtual bool IsPlaying() = 0;
  virtual bool SetVolume(float volume) = 0;
  virtual float GetVolume() = 0;
  virtual bool ChangeVolume(float delta) = 0;
  virtual bool SetPan(float pan) = 0;
  virtual float GetPan() = 0;
  virtual bool ChangePan(float delta) = 0;
  virtual bool SetFrequency(int hz) = 0;
  virtual int GetFrequency() = 0;
  virtual bool ChangeFrequency(int delta) = 0;
  virtual bool IsLooping() = 0;
  virtual void SetMute(bool mute) = 0;
  virtual bool IsMuted() = 0;
  virtual ~cSoundVoice() = default;
};
