#pragma once
// The sound plug-in's device: DirectSound 8 with a 3-D listener, the list of
// live buffers, and the refill pass that keeps streaming buffers fed, run by
// Update on the game's thread or by a worker thread of the plug-in.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/dsound/dsound.h"
#include "plugins/api/sound_interface.h"

class cSound2DBuffer;

class cDirectSoundDriver final : public cSoundInterface {
 public:
  cDirectSoundDriver();
  ~cDirectSoundDriver();
  cDirectSoundDriver(const cDirectSoundDriver&) = delete;
  cDirectSoundDriver& operator=(const cDirectSoundDriver&) = delete;

  bool IsAvailable() override;
  const char* GetName() override;
  bool Init(void* window, bool threaded) override;
  bool Shutdown() override;
  int Update() override;
  int GetPreferredSampleRate() override;
  int GetMaxChannels() override;
  int GetMaxBits() override;
  bool Has3DListener() override;
  bool IsHardware() override;
  bool SetMuteAll(bool mute) override;
  bool ToggleMuteAll() override;
  bool HasCapture() override;
  int GetMaxHwMixingBuffers() override;
  int GetMaxHw3DBuffers() override;
  bool GetListenerPosition(float* x, float* y, float* z) override;
  bool SetListenerPosition(float x, float y, float z) override;
  bool MoveListenerPosition(float dx, float dy, float dz) override;
  bool GetListenerOrientation(float* fx, float* fy, float* fz, float* tx, float* ty, float* tz) override;
  bool SetListenerOrientation(float fx, float fy, float fz, float tx, float ty, float tz) override;
  bool MoveListenerOrientation(float dfx, float dfy, float dfz, float dtx, float dty, float dtz) override;
  cSoundBuffer* CreateBuffer(bool isStatic, int channels, int bits, int rate, int bytes) override;
  cSoundBuffer* CreateReservedBuffer(int, int, int, int, int) override { return nullptr; }
  cSoundBuffer* Create3DBuffer(bool isStatic, int bits, int rate, int bytes) override;
  bool DestroyBuffer(cSoundBuffer* buffer) override;

  // The refill pass: answers how many buffers were playing.
  int UpdateBuffers();

  // Serialises the refill pass, buffer creation and destruction and the
  // forced refill of Play. Recursive so that a source may call back into
  // its own buffer during a refill.
  std::recursive_mutex& Lock() { return m_Lock; }
  IDirectSound8* Device() { return m_pDevice; }
  // Links a new buffer at the head of the list (takes the lock).
  void Link(cSound2DBuffer* buffer);
  bool HasWorker() const { return m_Worker.joinable(); }
  // Cuts the worker's current wait short, so a buffer that has just started
  // is looked at again at once (its next refill may be due soon).
  void WakeWorker();

  // The worker sleeps between passes: long enough to leave the processor
  // alone, short enough that every playing buffer is looked at several
  // times while it plays half of itself.
  static constexpr std::chrono::microseconds kWorkerIdleWait{10000};
  static constexpr std::chrono::microseconds kWorkerMinWait{1000};
  static constexpr int kWorkerPassesPerHalf = 8;

 private:
  void WorkerLoop();
  // The wait before the next pass (takes the lock).
  std::chrono::microseconds NextWait();
  void WaitForNextPass(std::chrono::microseconds wait);
  void ClearCaps();

  void* m_hWindow = nullptr;
  bool m_bAvailable = true;  // the platform layer is linked in
  std::thread m_Worker;
  std::atomic<bool> m_bStop{false};
  std::mutex m_WakeLock;  // guards m_bWake and the stop request the worker waits on
  std::condition_variable m_Wake;
  bool m_bWake = false;
  DWORD m_nSavedSpeakerConfig = 0;
  bool m_bSpeakerConfigSaved = false;  // only a saved value is put back
  bool m_bUpdating = false;
  std::atomic<int> m_nDestroying{0};
  cSound2DBuffer* m_pHead = nullptr;
  DSCAPS m_Caps;
  IDirectSoundCapture8* m_pCapture = nullptr;
  IDirectSound8* m_pDevice = nullptr;
  IDirectSound3DListener8* m_pListener = nullptr;
  std::recursive_mutex m_Lock;
};
