#pragma once
// One buffer of the sound plug-in: a secondary DirectSound buffer with an
// optional stream source that refills it as it plays.
#include <chrono>
#include <cstdint>

#include "platform/dsound/dsound.h"
#include "plugins/api/sound_interface.h"

class cDirectSoundDriver;

class cSound2DBuffer : public cSoundBuffer {
 public:
  explicit cSound2DBuffer(cDirectSoundDriver* driver);
  virtual ~cSound2DBuffer();
  cSound2DBuffer(const cSound2DBuffer&) = delete;
  cSound2DBuffer& operator=(const cSound2DBuffer&) = delete;

  cSoundBuffer* Duplicate() override;
  bool GetKindFlagA() override { return false; }
  bool GetKindFlagB() override { return true; }
  bool Is3D() override { return false; }
  bool IsPlaying() override;
  bool IsActive() override { return IsPlaying(); }
  bool Play(bool loop) override;
  bool Stop() override;
  bool Rewind() override;
  float GetLength() override;
  float GetPosition() override;
  bool SetPosition(float seconds) override;
  bool MovePosition(float delta) override;
  float GetVolume() override;
  bool SetVolume(float volume) override;
  bool ChangeVolume(float delta) override;
  float GetPan() override;
  bool SetPan(float pan) override;
  bool ChangePan(float delta) override;
  bool SetMute(bool mute) override;
  bool IsMuted() override;
  bool ToggleMute() override;
  int GetFrequency() override;
  bool SetFrequency(int hz) override;
  bool ChangeFrequency(int delta) override;
  bool Get3DPosition(float*, float*, float*) override { return false; }
  bool Set3DPosition(float, float, float) override { return false; }
  bool Move3DPosition(float, float, float) override { return false; }
  bool Get3DVelocity(float*, float*, float*) override { return false; }
  bool Set3DVelocity(float, float, float) override { return false; }
  bool Move3DVelocity(float, float, float) override { return false; }
  bool ReservedSetA(int) override { return false; }
  int ReservedGetA() override { return 0; }
  bool ReservedSetB(int) override { return false; }
  int ReservedGetB() override { return 0; }
  bool SetStreamSource(cSoundStreamSource* source, int user) override;

  // The refill step; the caller holds the driver's lock.
  virtual bool UpdateStream(bool force);

  // How long the buffer takes to play half of itself at its frequency, when
  // it plays and has a source to refill it from; zero otherwise. The caller
  // holds the driver's lock.
  std::chrono::microseconds RefillHalfTime();

  // The most channels and bits per sample a buffer may have; anything
  // beyond is refused before the format's sizes are worked out.
  static constexpr int kMaxChannels = 8;
  static constexpr int kMaxBits = 32;
  // A buffer that plays through within this many milliseconds gets its
  // second piece at Play: with a refill pass each 1/60 s frame and the
  // device's write lead, the crossing of its half falls between two passes.
  static constexpr uint32_t kPlayedWithinAFrameMs = 40;

  // Makes the DirectSound buffer; false leaves none.
  bool Create(IDirectSound8* device, bool isStatic, int channels, int bits, int rate, int bytes);
  bool CreateDuplicateOf(IDirectSound8* device, cSound2DBuffer* original);

  // The DirectSound buffer behind this one (for the host's diagnostics).
  IDirectSoundBuffer8* DsBuffer() const { return m_pBuffer8; }
  uint32_t BytesPerSecond() const { return m_nBytesPerSec; }
  // Where the next piece from the source goes (the caller holds the lock).
  uint32_t WritePosition() const { return m_nWritePos; }

  cSound2DBuffer* m_pPrev = nullptr;
  cSound2DBuffer* m_pNext = nullptr;

 protected:
  virtual DWORD BufferFlags(bool isStatic) const { return isStatic ? 0xE2 : 0xE0; }
  virtual bool QueryExtra() { return true; }
  bool LockAndCopy(uint32_t offset, const void* data, uint32_t bytes);
  // Asks the source for at most `most` bytes and copies them to the write
  // position, which moves on by what was taken; false when the source had
  // nothing now. The caller catches what the source throws.
  bool FeedPiece(uint32_t most);
  // The whole buffer plays in no more than about a frame of the game's
  // refill pass.
  bool IsPlayedWithinAFrame() const;
  void DropSource();

  cDirectSoundDriver* m_pDriver;
  IDirectSoundBuffer* m_pBuffer = nullptr;
  IDirectSoundBuffer8* m_pBuffer8 = nullptr;
  WAVEFORMATEX m_Format;
  uint32_t m_nBytesPerSec = 0;
  float m_fSavedVolume = 0.0f;
  bool m_bDuplicate = false;
  uint32_t m_nLastMark = 0;
  uint32_t m_nWritePos = 0;
  uint32_t m_nSize = 0;
  cSoundStreamSource* m_pSource = nullptr;
  int m_nUser = 0;
};

// A mono positional buffer.
class cSound3DBuffer : public cSound2DBuffer {
 public:
  explicit cSound3DBuffer(cDirectSoundDriver* driver) : cSound2DBuffer(driver) {}
  ~cSound3DBuffer() override;

  bool Is3D() override { return true; }
  float GetPan() override { return 0.0f; }
  bool SetPan(float) override { return false; }
  bool ChangePan(float) override { return false; }
  bool Get3DPosition(float* x, float* y, float* z) override;
  bool Set3DPosition(float x, float y, float z) override;
  bool Move3DPosition(float dx, float dy, float dz) override;
  bool Get3DVelocity(float* x, float* y, float* z) override;
  bool Set3DVelocity(float x, float y, float z) override;
  bool Move3DVelocity(float dx, float dy, float dz) override;

 protected:
  DWORD BufferFlags(bool isStatic) const override { return isStatic ? 0xB2 : 0xB0; }
  bool QueryExtra() override;

 private:
  IDirectSound3DBuffer8* m_p3D = nullptr;
};
