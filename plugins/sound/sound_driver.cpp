/*
 * Owns the DirectSound device, its 3-D listener and the linked list of live buffers, and keeps
 * streaming buffers supplied with data. Init builds the device and may start a worker; refill
 * passes then run either on that thread or through Update, not both. Passes, list changes and mute
 * sweeps share the recursive m_Lock, while m_WakeLock covers only the worker's sleep. Shutdown
 * undoes Init in reverse: it joins the worker, destroys the buffers, then releases the listener
 * and device.
 */
#include "plugins/sound/sound_driver.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "platform/win32/time.h"
#include "plugins/sound/sound_buffer.h"
#include "plugins/sound/sound_testing.h"

namespace {
std::mutex g_TestWaitLock;
std::function<void(std::chrono::microseconds)> g_TestWait;

// Hands out a copy, so the lock is not held while the replaced wait runs.
std::function<void(std::chrono::microseconds)> TestWait() {
  std::lock_guard<std::mutex> guard(g_TestWaitLock);
  return g_TestWait;
}
}  // namespace

void sound_plugin_test::SetWorkerWait(std::function<void(std::chrono::microseconds)> wait) {
  std::lock_guard<std::mutex> guard(g_TestWaitLock);
  g_TestWait = std::move(wait);
}

cDirectSoundDriver::cDirectSoundDriver() { ClearCaps(); }

cDirectSoundDriver::~cDirectSoundDriver() { Shutdown(); }

// GetCaps needs dwSize filled in beforehand; the other fields go back to zero.
void cDirectSoundDriver::ClearCaps() {
  m_Caps = DSCAPS();
  m_Caps.dwSize = sizeof(DSCAPS);
}

bool cDirectSoundDriver::IsAvailable() { return m_bAvailable; }

const char* cDirectSoundDriver::GetName() { return "DirectX9 Sound Driver"; }

// Starts from a clean state by shutting down first, so it may be called again on a live driver.
// Capture, listener and speaker setup are optional; a failure of the device, its caps, the
// cooperative level or the thread makes Init fail.
bool cDirectSoundDriver::Init(void* window, bool threaded) {
  Shutdown();
  if (!m_bAvailable) return false;
  if (FAILED(DirectSoundCaptureCreate8(nullptr, &m_pCapture, nullptr))) m_pCapture = nullptr;

  bool ok = SUCCEEDED(DirectSoundCreate8(nullptr, &m_pDevice, nullptr));
  if (!ok) m_pDevice = nullptr;
  if (ok) {
    ClearCaps();
    ok = SUCCEEDED(m_pDevice->GetCaps(&m_Caps)) &&
         SUCCEEDED(m_pDevice->SetCooperativeLevel(window, DSSCL_EXCLUSIVE));
  }
  if (ok) {
    DSBUFFERDESC desc;
    // The listener interface is obtained from a primary buffer created with 3-D control.
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    IDirectSoundBuffer* primary = nullptr;
    if (SUCCEEDED(m_pDevice->CreateSoundBuffer(&desc, &primary, nullptr))) {
      if (FAILED(primary->QueryInterface(REFIID::IDirectSound3DListener, reinterpret_cast<void**>(&m_pListener))))
        m_pListener = nullptr;
      // The listener holds its own reference, so the primary buffer need not be kept.
      primary->Release();
    }
    if (SUCCEEDED(m_pDevice->GetSpeakerConfig(&m_nSavedSpeakerConfig))) {
      m_bSpeakerConfigSaved = true;
      m_pDevice->SetSpeakerConfig(DSSPEAKER_DIRECTOUT);
    }
    m_hWindow = window;
    // The worker starts last, when the device is ready, and both flags are reset first so that a
    // leftover stop or wake does not affect it.
    if (threaded) {
      m_bStop = false;
      m_bWake = false;
      // std::thread throws when the system cannot start a thread; that becomes an ordinary failed
      // Init.
      try {
        m_Worker = std::thread(&cDirectSoundDriver::WorkerLoop, this);
      } catch (...) {
        ok = false;
      }
    }
  }
  if (!ok) {
    // Works on a half-built driver because Shutdown checks each pointer before releasing it.
    Shutdown();
    return false;
  }
  return true;
}

void cDirectSoundDriver::WorkerLoop() {
  while (!m_bStop) {
    std::chrono::microseconds wait = kWorkerIdleWait;
    // An exception leaving the thread function would end the process. After one, the idle wait set
    // above still applies, so the loop does not spin.
    try {
      UpdateBuffers();
      wait = NextWait();
    } catch (...) {
    }
    WaitForNextPass(wait);
  }
  m_bStop = false;
}

// Picks the shortest need among the buffers, within 1 to 10 ms. A half time of 40 ms gives 40 / 8
// = 5 ms; 4 ms gives 0.5 ms, raised to 1 ms; 80 ms or more leaves the idle 10 ms.
std::chrono::microseconds cDirectSoundDriver::NextWait() {
  std::chrono::microseconds wait = kWorkerIdleWait;
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  for (cSound2DBuffer* b = m_pHead; b; b = b->m_pNext) {
    const std::chrono::microseconds half = b->RefillHalfTime();
    if (half.count() > 0) wait = std::min(wait, half / kWorkerPassesPerHalf);
  }
  return std::max(wait, kWorkerMinWait);
}

void cDirectSoundDriver::WaitForNextPass(std::chrono::microseconds wait) {
  if (auto testWait = TestWait()) {
    testWait(wait);
    return;
  }
  std::unique_lock<std::mutex> lock(m_WakeLock);
  // The predicate catches a wake or stop that came before the wait began, and ignores spurious
  // wake-ups.
  m_Wake.wait_for(lock, wait, [this] { return m_bWake || m_bStop; });
  // Clearing the flag here merges several wakes into one early pass.
  m_bWake = false;
}

void cDirectSoundDriver::WakeWorker() {
  {
    std::lock_guard<std::mutex> guard(m_WakeLock);
    m_bWake = true;
  }
  m_Wake.notify_one();
}

// The caller must not hold m_Lock: the worker may need it to finish its pass, and the join would
// then wait forever. Calling this twice is harmless, as released pointers are nulled.
bool cDirectSoundDriver::Shutdown() {
  if (m_Worker.joinable()) {
    {
      std::lock_guard<std::mutex> guard(m_WakeLock);
      // Set under m_WakeLock so the stop cannot slip in between the worker's check of the
      // predicate and its sleep, where the notification would be lost.
      m_bStop = true;
    }
    m_Wake.notify_one();
    m_Worker.join();
  }
  while (m_pHead) DestroyBuffer(m_pHead);
  if (m_pListener) {
    m_pListener->Release();
    m_pListener = nullptr;
  }
  if (m_pDevice) {
    // The speaker setting must be put back while the device still exists.
    if (m_bSpeakerConfigSaved) m_pDevice->SetSpeakerConfig(m_nSavedSpeakerConfig);
    m_bSpeakerConfigSaved = false;
    m_pDevice->Release();
    m_pDevice = nullptr;
  }
  if (m_pCapture) {
    m_pCapture->Release();
    m_pCapture = nullptr;
  }
  m_hWindow = nullptr;
  ClearCaps();
  return true;
}

// Answers -1 when a worker does the refilling, which tells that case apart from 0 playing buffers.
int cDirectSoundDriver::Update() {
  if (HasWorker()) return -1;
  return UpdateBuffers();
}

int cDirectSoundDriver::UpdateBuffers() {
  // Checked before locking so a pass gives way to a waiting destroy, and again under the lock
  // because one may have begun meanwhile.
  if (m_nDestroying > 0) return 0;
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  // m_Lock is recursive, so a stream source calling back on the same thread could get here again;
  // m_bUpdating stops such a nested pass.
  if (m_bUpdating || m_nDestroying > 0) return 0;
  m_bUpdating = true;
  int playing = 0;
  // A destroy requested by another thread ends the walk after the current buffer, so the count
  // returned may cover only part of the list.
  for (cSound2DBuffer* b = m_pHead; b && m_nDestroying == 0; b = b->m_pNext) {
    if (b->IsPlaying()) ++playing;
    b->UpdateStream(false);
  }
  m_bUpdating = false;
  return playing;
}

int cDirectSoundDriver::GetPreferredSampleRate() {
  if (!m_pDevice) return 0;
  const DWORD lo = m_Caps.dwMinSecondarySampleRate;
  const DWORD hi = m_Caps.dwMaxSecondarySampleRate;
  DWORD rate = (hi - lo) / 2;
  // Rates ascend, so the highest supported one wins; 44100 is tested afterwards and beats them
  // all.
  for (DWORD r : {8000u, 11025u, 22050u})
    if (lo <= r && r <= hi) rate = r;
  if (lo <= 44100 && 44100 <= hi) return 44100;
  return static_cast<int>(rate);
}

// Needs a secondary format and some primary format. The two need not match: stereo secondary with
// a mono-only primary still gives 2.
int cDirectSoundDriver::GetMaxChannels() {
  if (!m_pDevice) return 0;
  const DWORD f = m_Caps.dwFlags;
  const bool primary = (f & (DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO)) != 0;
  if ((f & DSCAPS_SECONDARYSTEREO) && primary) return 2;
  if ((f & DSCAPS_SECONDARYMONO) && primary) return 1;
  return 0;
}

int cDirectSoundDriver::GetMaxBits() {
  if (!m_pDevice) return 0;
  const DWORD f = m_Caps.dwFlags;
  const bool primary = (f & (DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT)) != 0;
  if ((f & DSCAPS_SECONDARY16BIT) && primary) return 16;
  if ((f & DSCAPS_SECONDARY8BIT) && primary) return 8;
  return 0;
}

bool cDirectSoundDriver::Has3DListener() { return m_pListener != nullptr; }

// DSCAPS_EMULDRIVER marks a device emulated without a real DirectSound driver.
bool cDirectSoundDriver::IsHardware() { return m_pDevice && !(m_Caps.dwFlags & DSCAPS_EMULDRIVER); }

// False means there was no buffer to mute; results of the single SetMute calls are not reported.
bool cDirectSoundDriver::SetMuteAll(bool mute) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  if (!m_pHead) return false;
  for (cSound2DBuffer* b = m_pHead; b; b = b->m_pNext) b->SetMute(mute);
  return true;
}

// Flips each buffer by itself, so a mix of muted and audible buffers is swapped rather than made
// uniform.
bool cDirectSoundDriver::ToggleMuteAll() {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  if (!m_pHead) return false;
  for (cSound2DBuffer* b = m_pHead; b; b = b->m_pNext) b->ToggleMute();
  return true;
}

bool cDirectSoundDriver::HasCapture() { return m_pCapture != nullptr; }

int cDirectSoundDriver::GetMaxHwMixingBuffers() {
  return m_pDevice ? static_cast<int>(m_Caps.dwMaxHwMixingAllBuffers) : 0;
}

int cDirectSoundDriver::GetMaxHw3DBuffers() { return m_pDevice ? static_cast<int>(m_Caps.dwMaxHw3DAllBuffers) : 0; }

bool cDirectSoundDriver::GetListenerPosition(float* x, float* y, float* z) {
  if (!m_pListener || !x || !y || !z) return false;
  D3DVECTOR v;
  if (FAILED(m_pListener->GetPosition(&v))) return false;
  *x = v.x;
  *y = v.y;
  *z = v.z;
  return true;
}

bool cDirectSoundDriver::SetListenerPosition(float x, float y, float z) {
  // DS3D_IMMEDIATE applies the change at once instead of holding it for a later commit.
  return m_pListener && SUCCEEDED(m_pListener->SetPosition(x, y, z, DS3D_IMMEDIATE));
}

bool cDirectSoundDriver::MoveListenerPosition(float dx, float dy, float dz) {
  float x, y, z;
  // The short circuit keeps the uninitialised x, y and z from being used when the read fails.
  return GetListenerPosition(&x, &y, &z) && SetListenerPosition(x + dx, y + dy, z + dz);
}

bool cDirectSoundDriver::GetListenerOrientation(float* fx, float* fy, float* fz, float* tx, float* ty, float* tz) {
  if (!m_pListener || !fx || !fy || !fz || !tx || !ty || !tz) return false;
  D3DVECTOR front, top;
  if (FAILED(m_pListener->GetOrientation(&front, &top))) return false;
  *fx = front.x;
  *fy = front.y;
  *fz = front.z;
  *tx = top.x;
  *ty = top.y;
  *tz = top.z;
  return true;
}

bool cDirectSoundDriver::SetListenerOrientation(float fx, float fy, float fz, float tx, float ty, float tz) {
  return m_pListener && SUCCEEDED(m_pListener->SetOrientation(fx, fy, fz, tx, ty, tz, DS3D_IMMEDIATE));
}

bool cDirectSoundDriver::MoveListenerOrientation(float dfx, float dfy, float dfz, float dtx, float dty, float dtz) {
  float fx, fy, fz, tx, ty, tz;
  return GetListenerOrientation(&fx, &fy, &fz, &tx, &ty, &tz) &&
         SetListenerOrientation(fx + dfx, fy + dfy, fz + dfz, tx + dtx, ty + dty, tz + dtz);
}

// New buffers go in front, so passes visit the newest first.
void cDirectSoundDriver::Link(cSound2DBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  buffer->m_pPrev = nullptr;
  buffer->m_pNext = m_pHead;
  if (m_pHead) m_pHead->m_pPrev = buffer;
  m_pHead = buffer;
}

cSoundBuffer* cDirectSoundDriver::CreateBuffer(bool isStatic, int channels, int bits, int rate, int bytes) {
  if (!m_pDevice) return nullptr;
  // A refill pass sees the buffer only once it is complete.
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  auto* buffer = new cSound2DBuffer(this);
  Link(buffer);
  if (!buffer->Create(m_pDevice, isStatic, channels, bits, rate, bytes)) {
    // The failed buffer is already linked, so it leaves through DestroyBuffer, which takes m_Lock
    // a second time on this thread.
    DestroyBuffer(buffer);
    return nullptr;
  }
  return buffer;
}

cSoundBuffer* cDirectSoundDriver::Create3DBuffer(bool isStatic, int bits, int rate, int bytes) {
  if (!m_pDevice) return nullptr;
  // A refill pass sees the buffer only once it is complete.
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  auto* buffer = new cSound3DBuffer(this);
  Link(buffer);
  // Always one channel, since DirectSound positions only mono buffers.
  if (!buffer->Create(m_pDevice, isStatic, 1, bits, rate, bytes)) {
    DestroyBuffer(buffer);
    return nullptr;
  }
  return buffer;
}

// Null counts as success. The buffer must be one made by this driver, because the cast is
// unchecked.
bool cDirectSoundDriver::DestroyBuffer(cSoundBuffer* buffer) {
  if (!buffer) return true;
  auto* b = static_cast<cSound2DBuffer*>(buffer);
  // A counter rather than a flag, since several threads may be destroying at once; it is raised
  // before locking so the running pass releases the lock sooner.
  ++m_nDestroying;  // a running pass stops between two buffers
  {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // Has to come before the delete, which frees the m_pNext it reads.
    if (m_pHead == b) m_pHead = b->m_pNext;
    delete b;
  }
  --m_nDestroying;
  return true;
}
