/*
 * Wraps one DirectSound buffer, plain or with a 3D interface, and can feed it from a stream
 * source. Create or CreateDuplicateOf obtains the interfaces; without them the playing and setting
 * calls answer false or zero. For a streamed sound, UpdateStream decides whether a piece is
 * wanted, FeedPiece asks the source for it and LockAndCopy writes it at m_nWritePos. Play, the
 * length and position calls and SetStreamSource hold the driver's lock while they use the source,
 * and a source that throws is dropped.
 */
#include "plugins/sound/sound_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "plugins/sound/sound_driver.h"

namespace {
constexpr uint32_t kDefaultBytes = 0x100000;

// Maps 0..1 evenly onto -10000..0 hundredths of a decibel, so the scale is linear in decibels, not
// in loudness: 0.5 gives -5000, which is -50 dB.
LONG VolumeToDs(float v) { return static_cast<LONG>(v * 10000.0f) - 10000; }
float VolumeFromDs(LONG d) { return static_cast<float>(d + 10000) / 10000.0f; }
// Maps -1..1 onto -10000 (left) to 10000 (right): 0.5 becomes 0.75 of the 20000 steps, 15000, and
// so 5000.
LONG PanToDs(float p) { return static_cast<LONG>(((p + 1.0f) / 2.0f) * 20000.0f) - 10000; }
float PanFromDs(LONG d) { return (static_cast<float>(d + 10000) / 20000.0f - 0.5f) * 2.0f; }
}  // namespace

cSound2DBuffer::cSound2DBuffer(cDirectSoundDriver* driver) : m_pDriver(driver) {}

cSound2DBuffer::~cSound2DBuffer() {
  // Joins the neighbours to each other; the driver's own pointer to the list is not touched here.
  if (m_pPrev) m_pPrev->m_pNext = m_pNext;
  if (m_pNext) m_pNext->m_pPrev = m_pPrev;
  m_pPrev = m_pNext = nullptr;
  // Both interfaces hold a reference of their own, so both are released; either may be null after
  // a failed creation.
  if (m_pBuffer8) m_pBuffer8->Release();
  if (m_pBuffer) m_pBuffer->Release();
}

cSound3DBuffer::~cSound3DBuffer() {
  if (m_p3D) m_p3D->Release();
}

bool cSound2DBuffer::Create(IDirectSound8* device, bool isStatic, int channels, int bits, int rate, int bytes) {
  // The counts come from sound files: bound them before any product of
  // them is formed, and keep the bytes per second inside its 32-bit field.
  if (channels <= 0 || channels > kMaxChannels || bits <= 0 || bits > kMaxBits || rate <= 0 || bytes < 0) return false;
  // Formed in 64 bits so the product cannot wrap before the check: 2 channels of 16 bits at 44100
  // Hz give 176400.
  const uint64_t bytesPerSec =
      static_cast<uint64_t>(channels) * static_cast<uint64_t>(bits) * static_cast<uint64_t>(rate) / 8u;
  if (bytesPerSec > UINT32_MAX) return false;
  m_Format.wFormatTag = WAVE_FORMAT_PCM;
  m_Format.nChannels = static_cast<uint16_t>(channels);
  m_Format.nSamplesPerSec = static_cast<uint32_t>(rate);
  m_Format.wBitsPerSample = static_cast<uint16_t>(bits);
  m_Format.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  m_Format.nAvgBytesPerSec = static_cast<uint32_t>(bytesPerSec);
  m_Format.cbSize = 0;
  // Zero bytes asks for the default of 1048576, about 5.9 seconds of 16-bit stereo at 44100 Hz.
  uint32_t size = bytes == 0 ? kDefaultBytes : static_cast<uint32_t>(bytes);
  DSBUFFERDESC desc;
  desc.dwFlags = BufferFlags(isStatic);
  desc.dwBufferBytes = size;
  desc.lpwfxFormat = &m_Format;
  if (FAILED(device->CreateSoundBuffer(&desc, &m_pBuffer, nullptr))) return false;
  if (FAILED(m_pBuffer->QueryInterface(REFIID::IDirectSoundBuffer8, reinterpret_cast<void**>(&m_pBuffer8)))) {
    // With m_pBuffer8 null the other methods refuse to work; m_pBuffer stays for the destructor to
    // release.
    m_pBuffer8 = nullptr;
    return false;
  }
  if (!QueryExtra()) return false;
  m_nBytesPerSec = m_Format.nAvgBytesPerSec;
  // Equal marks at 0 make the first UpdateStream count as due, so Play can fill an empty buffer.
  m_nLastMark = m_nWritePos = 0;
  m_nSize = size;
  return true;
}

// Runs inside Create once m_pBuffer exists; a false answer makes the whole creation fail.
bool cSound3DBuffer::QueryExtra() {
  if (FAILED(m_pBuffer->QueryInterface(REFIID::IDirectSound3DBuffer, reinterpret_cast<void**>(&m_p3D)))) {
    m_p3D = nullptr;
    return false;
  }
  return true;
}

bool cSound2DBuffer::CreateDuplicateOf(IDirectSound8* device, cSound2DBuffer* original) {
  if (FAILED(device->DuplicateSoundBuffer(original->m_pBuffer, &m_pBuffer))) {
    m_pBuffer = nullptr;
    return false;
  }
  if (FAILED(m_pBuffer->QueryInterface(REFIID::IDirectSoundBuffer8, reinterpret_cast<void**>(&m_pBuffer8)))) {
    m_pBuffer8 = nullptr;
    return false;
  }
  m_Format = original->m_Format;
  m_nBytesPerSec = original->m_nBytesPerSec;
  m_bDuplicate = true;
  m_fSavedVolume = 0.0f;
  m_nLastMark = m_nWritePos = 0;
  // A duplicate plays the original's memory and is not fed itself: size 0 makes UpdateStream and
  // RefillHalfTime return at once, and GetLength answers 0.
  m_nSize = 0;
  return true;
}

cSoundBuffer* cSound2DBuffer::Duplicate() {
  if (m_bDuplicate || !m_pBuffer8) return nullptr;
  IDirectSound8* device = m_pDriver->Device();
  if (!device) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(m_pDriver->Lock());
  auto* copy = new cSound2DBuffer(m_pDriver);
  // Linked before it is set up, so that a failure can hand it to DestroyBuffer like any other
  // linked buffer.
  m_pDriver->Link(copy);
  if (!copy->CreateDuplicateOf(device, this)) {
    m_pDriver->DestroyBuffer(copy);
    return nullptr;
  }
  return copy;
}

bool cSound2DBuffer::IsPlaying() {
  if (!m_pBuffer8) return false;
  DWORD status = 0;
  if (FAILED(m_pBuffer8->GetStatus(&status))) return false;
  return (status & DSBSTATUS_PLAYING) != 0;
}

bool cSound2DBuffer::Play(bool loop) {
  if (!m_pBuffer8 || IsPlaying()) return false;
  {
    std::lock_guard<std::recursive_mutex> guard(m_pDriver->Lock());
    // Puts the first data in before the cursor starts to move. The result is ignored, because a
    // sound without a source has nothing to feed and must still play.
    UpdateStream(true);
  }
  if (FAILED(m_pBuffer8->Play(0, 0, loop ? DSBPLAY_LOOPING : 0))) return false;
  // Woken after the start, since before it RefillHalfTime answers 0 and an unforced UpdateStream
  // does nothing.
  m_pDriver->WakeWorker();
  return true;
}

// The time the buffer takes to play half its size at its present frequency; 0 means there is
// nothing to refill. For 1048576 bytes at 44100 Hz with 4-byte blocks it is 524288 / 176400, about
// 2.97 seconds.
std::chrono::microseconds cSound2DBuffer::RefillHalfTime() {
  if (!m_pBuffer8 || !m_pSource || m_nSize == 0 || !IsPlaying()) return std::chrono::microseconds(0);
  DWORD hz = 0;
  if (FAILED(m_pBuffer8->GetFrequency(&hz)) || hz == 0) hz = m_Format.nSamplesPerSec;
  const uint64_t bytesPerSec = static_cast<uint64_t>(hz) * m_Format.nBlockAlign;
  if (bytesPerSec == 0) return std::chrono::microseconds(0);
  return std::chrono::microseconds(static_cast<int64_t>(uint64_t{m_nSize} / 2u * 1000000u / bytesPerSec));
}

bool cSound2DBuffer::Stop() {
  if (!m_pBuffer8 || !IsPlaying()) return false;
  return SUCCEEDED(m_pBuffer8->Stop());
}

// Acts on a playing buffer only: Stop answers false for one at rest, and the move is then skipped.
// Afterwards the sound is stopped and needs a new Play.
bool cSound2DBuffer::Rewind() { return Stop() && SetPosition(0.0f); }

// Called after the source has thrown, with the driver's lock held; the buffer keeps what was
// already copied into it.
void cSound2DBuffer::DropSource() {
  m_pSource = nullptr;
  m_nUser = 0;
}

float cSound2DBuffer::GetLength() {
  if (!m_pBuffer8) return 0.0f;
  std::lock_guard<std::recursive_mutex> guard(m_pDriver->Lock());
  if (m_pSource) {
    try {
      return m_pSource->GetLength(this, m_nUser);
    } catch (...) {
      DropSource();
      return 0.0f;
    }
  }
  // The rate follows SetFrequency, so a sound set to twice its speed reports half the length.
  return m_nBytesPerSec ? static_cast<float>(m_nSize) / static_cast<float>(m_nBytesPerSec) : 0.0f;
}

float cSound2DBuffer::GetPosition() {
  if (!m_pBuffer8 || !IsPlaying() || !m_nBytesPerSec) return 0.0f;
  DWORD play = 0, write = 0;
  if (FAILED(m_pBuffer8->GetCurrentPosition(&play, &write))) return 0.0f;
  float seconds = static_cast<float>(play) / static_cast<float>(m_nBytesPerSec);
  std::lock_guard<std::recursive_mutex> guard(m_pDriver->Lock());
  if (m_pSource) {
    try {
      // The play cursor tells the place within the buffer; the source adds how far into the whole
      // sound that buffer content lies.
      seconds += m_pSource->GetPositionOffset(this, m_nUser);
    } catch (...) {
      DropSource();
    }
  }
  return seconds;
}

bool cSound2DBuffer::SetPosition(float seconds) {
  if (!m_pBuffer8) return false;
  {
    std::lock_guard<std::recursive_mutex> guard(m_pDriver->Lock());
    if (m_pSource) {
      try {
        if (m_pSource->SetPosition(this, m_nUser, seconds)) return true;
      } catch (...) {
        DropSource();
        return false;
      }
      // A source that cannot move (a sound held whole in the buffer) leaves
      // it to the buffer, so a rewound sound starts from its beginning.
    }
  }
  if (!m_nBytesPerSec) return false;
  // Written as a negated range so that not a number is refused too. The end itself is out: 352800
  // bytes at 176400 a second accept 0 up to just under 2.
  if (!(seconds >= 0.0f && seconds < static_cast<float>(m_nSize) / static_cast<float>(m_nBytesPerSec))) return false;
  return SUCCEEDED(m_pBuffer8->SetCurrentPosition(static_cast<DWORD>(seconds * m_nBytesPerSec)));
}

// A buffer at rest reports position 0, so there the delta counts from the start.
bool cSound2DBuffer::MovePosition(float delta) { return SetPosition(GetPosition() + delta); }

float cSound2DBuffer::GetVolume() {
  if (!m_pBuffer8) return 0.0f;
  // While muted, the caller sees the volume that unmuting will restore, not the silence set in the
  // device.
  if (m_fSavedVolume != 0.0f) return m_fSavedVolume;
  LONG d = 0;
  if (FAILED(m_pBuffer8->GetVolume(&d))) return 0.0f;
  return VolumeFromDs(d);
}

bool cSound2DBuffer::SetVolume(float volume) {
  // Not a number would reach the conversion to hundredths of a decibel, and
  // kept as the muted volume it would never be replaced.
  if (!m_pBuffer8 || !std::isfinite(volume)) return false;
  volume = std::clamp(volume, 0.0f, 1.0f);
  if (m_fSavedVolume != 0.0f) {
    // Muted: only what unmuting restores changes.
    m_fSavedVolume = volume;
    return true;
  }
  return SUCCEEDED(m_pBuffer8->SetVolume(VolumeToDs(volume)));
}

bool cSound2DBuffer::ChangeVolume(float delta) { return SetVolume(GetVolume() + delta); }

float cSound2DBuffer::GetPan() {
  if (!m_pBuffer8) return 0.0f;
  LONG d = 0;
  if (FAILED(m_pBuffer8->GetPan(&d))) return 0.0f;
  return PanFromDs(d);
}

bool cSound2DBuffer::SetPan(float pan) {
  if (!m_pBuffer8 || !std::isfinite(pan)) return false;
  pan = std::clamp(pan, -1.0f, 1.0f);
  return SUCCEEDED(m_pBuffer8->SetPan(PanToDs(pan)));
}

bool cSound2DBuffer::ChangePan(float delta) { return SetPan(GetPan() + delta); }

bool cSound2DBuffer::SetMute(bool mute) {
  if (!m_pBuffer8) return false;
  if (mute && !IsMuted()) {
    m_fSavedVolume = GetVolume();
    m_pBuffer8->SetVolume(DSBVOLUME_MIN);
    return true;
  }
  if (!mute && IsMuted()) {
    float v = m_fSavedVolume;
    // Cleared before SetVolume, which would otherwise take its muted branch and store the value
    // without sending it to the buffer.
    m_fSavedVolume = 0.0f;
    SetVolume(v);
    return true;
  }
  return false;
}

bool cSound2DBuffer::IsMuted() { return m_fSavedVolume != 0.0f; }

bool cSound2DBuffer::ToggleMute() { return SetMute(!IsMuted()); }

int cSound2DBuffer::GetFrequency() {
  if (!m_pBuffer8) return 0;
  DWORD hz = 0;
  if (FAILED(m_pBuffer8->GetFrequency(&hz))) return 0;
  return static_cast<int>(hz);
}

bool cSound2DBuffer::SetFrequency(int hz) {
  if (!m_pBuffer8 || hz < 0) return false;
  if (FAILED(m_pBuffer8->SetFrequency(static_cast<DWORD>(hz)))) return false;
  // Lengths and positions in seconds are worked out from this rate, so it must change together
  // with the frequency: 22050 Hz with 4-byte blocks gives 88200.
  m_nBytesPerSec = static_cast<uint32_t>(hz) * m_Format.nBlockAlign;
  return true;
}

bool cSound2DBuffer::ChangeFrequency(int delta) { return SetFrequency(GetFrequency() + delta); }

bool cSound2DBuffer::SetStreamSource(cSoundStreamSource* source, int user) {
  // A duplicate shares its memory with the original, so feeding it would overwrite the original's
  // sound.
  if (!m_pBuffer8 || m_bDuplicate) return false;
  std::lock_guard<std::recursive_mutex> guard(m_pDriver->Lock());
  m_pSource = source;
  m_nUser = user;
  return true;
}

bool cSound2DBuffer::LockAndCopy(uint32_t offset, const void* data, uint32_t bytes) {
  void *p1 = nullptr, *p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  // A range that runs past the end comes back in two parts: 200 bytes at offset 900 of a 1000-byte
  // buffer give 100 at the end and 100 at the start.
  HRESULT hr = m_pBuffer8->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0);
  // The device can take a buffer's memory away; it is restored and the lock tried once more.
  if (hr == DSERR_BUFFERLOST) {
    m_pBuffer8->Restore();
    hr = m_pBuffer8->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0);
  }
  if (FAILED(hr)) return false;
  std::memcpy(p1, data, n1);
  if (p2 && n2) std::memcpy(p2, static_cast<const uint8_t*>(data) + n1, n2);
  return SUCCEEDED(m_pBuffer8->Unlock(p1, n1, p2, n2));
}

// Takes no lock itself, so the caller must hold the driver's, as Play does. With force it also
// works on a buffer at rest. True means the source was asked and agreed, not that bytes arrived.
bool cSound2DBuffer::UpdateStream(bool force) {
  if (!m_pBuffer8 || m_nSize == 0) return false;
  if (!force && !IsPlaying()) return false;
  DWORD play = 0, write = 0;
  if (FAILED(m_pBuffer8->GetCurrentPosition(&play, &write))) return false;
  const uint32_t mark = (write + m_nSize / 3) % m_nSize;
  const bool due = m_nLastMark <= m_nWritePos && m_nWritePos <= mark;
  m_nLastMark = mark;
  if (!due || !m_pSource) return false;
  try {
    if (!m_pSource->IsReady(this, m_nUser)) return false;
    const uint32_t from = m_nWritePos;
    if (!FeedPiece(m_nSize / 2)) return false;
    // Refilled once a frame, a buffer this short would have its half crossed
    // between two passes, and its second piece would come after the play
    // cursor had gone by. At Play nothing of it plays yet, so the second
    // piece goes in now, into the room left up to the play cursor.
    if (force && m_nWritePos != from && IsPlayedWithinAFrame()) {
      // With the cursor at 0 in a 1000-byte buffer, a first piece of 400 leaves 600. Adding the
      // size first keeps the unsigned difference from wrapping.
      const uint32_t room = (play + m_nSize - m_nWritePos) % m_nSize;
      if (room > 0) FeedPiece(room);
    }
  } catch (...) {
    DropSource();
    return false;
  }
  return true;
}

bool cSound2DBuffer::IsPlayedWithinAFrame() const {
  // Compares size / rate with the limit in seconds by cross-multiplying in 64 bits, so nothing is
  // rounded and a rate of 0 needs no division.
  return uint64_t{m_nSize} * 1000u <= uint64_t{m_nBytesPerSec} * kPlayedWithinAFrameMs;
}

bool cSound2DBuffer::FeedPiece(uint32_t most) {
  // Fits an int, because Create takes the buffer's size from a non-negative int.
  const int limit = static_cast<int>(most);
  void* data = nullptr;
  int n = limit;
  if (!m_pSource->GetData(this, m_nUser, &data, &n)) return false;
  // A source that answers a negative count or no memory delivers nothing.
  if (n < 0 || !data) n = 0;
  if (n > 0) {
    // A source that reports more than it was offered is cut, so the copy stays within the room
    // given.
    n = std::min(n, limit);
    LockAndCopy(m_nWritePos, data, static_cast<uint32_t>(n));
  } else if (m_pSource->GetData(this, m_nUser, &data, &n)) {
    if (n < 0 || !data) n = 0;
    n = std::min(n, limit);
    if (n > 0) LockAndCopy(m_nWritePos, data, static_cast<uint32_t>(n));
  } else if (n < 0 || n > limit) {
    n = 0;
  }
  // Wraps at the end of the buffer: 500 + 500 in a 1000-byte buffer goes back to 0.
  m_nWritePos = (m_nWritePos + static_cast<uint32_t>(n)) % m_nSize;
  return true;
}

// The three outputs are written together after the device has answered; on failure they keep their
// old values.
bool cSound3DBuffer::Get3DPosition(float* x, float* y, float* z) {
  if (!m_p3D || !x || !y || !z) return false;
  D3DVECTOR v;
  if (FAILED(m_p3D->GetPosition(&v))) return false;
  *x = v.x;
  *y = v.y;
  *z = v.z;
  return true;
}

bool cSound3DBuffer::Set3DPosition(float x, float y, float z) {
  // DS3D_IMMEDIATE applies the change at once instead of holding it for a later commit of deferred
  // settings.
  return m_p3D && SUCCEEDED(m_p3D->SetPosition(x, y, z, DS3D_IMMEDIATE));
}

bool cSound3DBuffer::Move3DPosition(float dx, float dy, float dz) {
  float x, y, z;
  return Get3DPosition(&x, &y, &z) && Set3DPosition(x + dx, y + dy, z + dz);
}

bool cSound3DBuffer::Get3DVelocity(float* x, float* y, float* z) {
  if (!m_p3D || !x || !y || !z) return false;
  D3DVECTOR v;
  if (FAILED(m_p3D->GetVelocity(&v))) return false;
  *x = v.x;
  *y = v.y;
  *z = v.z;
  return true;
}

// Velocity feeds the Doppler effect and does not move the sound; its place changes through
// Set3DPosition.
bool cSound3DBuffer::Set3DVelocity(float x, float y, float z) {
  return m_p3D && SUCCEEDED(m_p3D->SetVelocity(x, y, z, DS3D_IMMEDIATE));
}

bool cSound3DBuffer::Move3DVelocity(float dx, float dy, float dz) {
  float x, y, z;
  // The sum is formed only after a successful read, so the uninitialised locals are not used when
  // there is no 3D interface.
  return Get3DVelocity(&x, &y, &z) && Set3DVelocity(x + dx, y + dy, z + dz);
}
