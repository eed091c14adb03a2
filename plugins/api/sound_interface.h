#pragma once
// The contract between the game and its sound plug-in: the device
// (cSoundInterface), one playable buffer (cSoundBuffer), and the callback
// through which a buffer pulls its PCM data from the game
// (cSoundStreamSource). The order of the operations is the binary contract;
// none of the classes has a virtual destructor: the plug-in owns the device
// and the buffers, the game owns its sources.
//
// Units: volume 0..1 (1 is full level, 0 silence, mapped to hundredths of a
// decibel as v * 10000 - 10000), pan -1 (left) .. 1 (right), frequency in Hz,
// positions and lengths in seconds.

class cSoundBuffer;

class cSoundStreamSource {
 public:
  virtual float GetLength(cSoundBuffer* buffer, int user) = 0;
  virtual bool SetPosition(cSoundBuffer* buffer, int user, float seconds) = 0;
  virtual float GetPositionOffset(cSoundBuffer* buffer, int user) = 0;
  virtual bool IsReady(cSoundBuffer* buffer, int user) = 0;
  // On entry *bytes is the most the plug-in copies; on return *data and
  // *bytes name the next PCM bytes, valid until the call returns.
  virtual bool GetData(cSoundBuffer* buffer, int user, void** data, int* bytes) = 0;
  virtual bool GetReservedData(cSoundBuffer* buffer, int user, void** data, int* bytes) = 0;

 protected:
  ~cSoundStreamSource() = default;
};

class cSoundBuffer {
 public:
  virtual cSoundBuffer* Duplicate() = 0;
  virtual bool GetKindFlagA() = 0;
  virtual bool GetKindFlagB() = 0;
  virtual bool Is3D() = 0;
  virtual bool IsPlaying() = 0;
  virtual bool IsActive() = 0;
  virtual bool Play(bool loop) = 0;
  virtual bool Stop() = 0;
  virtual bool Rewind() = 0;
  virtual float GetLength() = 0;
  virtual float GetPosition() = 0;
  virtual bool SetPosition(float seconds) = 0;
  virtual bool MovePosition(float delta) = 0;
  virtual float GetVolume() = 0;
  virtual bool SetVolume(float volume) = 0;
  virtual bool ChangeVolume(float delta) = 0;
  virtual float GetPan() = 0;
  virtual bool SetPan(float pan) = 0;
  virtual bool ChangePan(float delta) = 0;
  virtual bool SetMute(bool mute) = 0;
  virtual bool IsMuted() = 0;
  virtual bool ToggleMute() = 0;
  virtual int GetFrequency() = 0;
  virtual bool SetFrequency(int hz) = 0;
  virtual bool ChangeFrequency(int delta) = 0;
  virtual bool Get3DPosition(float* x, float* y, float* z) = 0;
  virtual bool Set3DPosition(float x, float y, float z) = 0;
  virtual bool Move3DPosition(float dx, float dy, float dz) = 0;
  virtual bool Get3DVelocity(float* x, float* y, float* z) = 0;
  virtual bool Set3DVelocity(float x, float y, float z) = 0;
  virtual bool Move3DVelocity(float dx, float dy, float dz) = 0;
  virtual bool ReservedSetA(int value) = 0;
  virtual int ReservedGetA() = 0;
  virtual bool ReservedSetB(int value) = 0;
  virtual int ReservedGetB() = 0;
  virtual bool SetStreamSource(cSoundStreamSource* source, int user) = 0;

 protected:
  ~cSoundBuffer() = default;
};

class cSoundInterface {
 public:
  virtual bool IsAvailable() = 0;
  virtual const char* GetName() = 0;
  virtual bool Init(void* window, bool threaded) = 0;
  virtual bool Shutdown() = 0;
  // -1 while the plug-in's worker runs the refills; otherwise the number of
  // buffers that were playing during this refill pass.
  virtual int Update() = 0;
  virtual int GetPreferredSampleRate() = 0;
  virtual int GetMaxChannels() = 0;
  virtual int GetMaxBits() = 0;
  virtual bool Has3DListener() = 0;
  virtual bool IsHardware() = 0;
  virtual bool SetMuteAll(bool mute) = 0;
  virtual bool ToggleMuteAll() = 0;
  virtual bool HasCapture() = 0;
  virtual int GetMaxHwMixingBuffers() = 0;
  virtual int GetMaxHw3DBuffers() = 0;
  virtual bool GetListenerPosition(float* x, float* y, float* z) = 0;
  virtual bool SetListenerPosition(float x, float y, float z) = 0;
  virtual bool MoveListenerPosition(float dx, float dy, float dz) = 0;
  virtual bool GetListenerOrientation(float* fx, float* fy, float* fz, float* tx, float* ty, float* tz) = 0;
  virtual bool SetListenerOrientation(float fx, float fy, float fz, float tx, float ty, float tz) = 0;
  virtual bool MoveListenerOrientation(float dfx, float dfy, float dfz, float dtx, float dty, float dtz) = 0;
  // bytes 0 makes a buffer of 1,048,576 bytes.
  virtual cSoundBuffer* CreateBuffer(bool isStatic, int channels, int bits, int rate, int bytes) = 0;
  virtual cSoundBuffer* CreateReservedBuffer(int a, int b, int c, int d, int e) = 0;
  virtual cSoundBuffer* Create3DBuffer(bool isStatic, int bits, int rate, int bytes) = 0;
  virtual bool DestroyBuffer(cSoundBuffer* buffer) = 0;

 protected:
  ~cSoundInterface() = default;
};
