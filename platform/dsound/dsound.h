#pragma once
// A software mixer shaped after the DirectSound 8 calls the sound plug-in
// makes: a device with caps, cooperative level and speaker configuration,
// primary and secondary (2-D and 3-D) buffers, duplicates, play and write
// cursors, Lock/Unlock with two regions on wrap, lost buffers, a 3-D listener.
//
// Buffers of any size, 8 or 16 bit, 1 or 2 channels and any rate are mixed
// into a stereo float stream at the device's output rate, with volume in
// hundredths of a decibel, pan and frequency (linear resampling) applied.
//
// Backends, chosen when a device is created (dsound_backend::Set, else the
// environment variable VELMORA_AUDIO):
//   manual  the mixer only advances when a test calls dsound_test::Advance
//           (dsound_testing.h), and what it mixed can be read back;
//   null    the mixer follows the wall clock, catching up on every call, and
//           discards what it mixes (VELMORA_AUDIO=null);
//   sdl     an SDL2 audio device; mixing runs on SDL's audio thread under the
//           mixer's lock (VELMORA_AUDIO=sdl). Falls back to null when no
//           device opens. Unset: sdl when it opens, else null.
//
// Objects are reference counted like the real interfaces: every Create,
// Duplicate and QueryInterface hands out one reference that the caller
// releases. The write cursor of a playing buffer runs a fixed lead of 10 ms
// (of the buffer's own format rate, whole blocks) ahead of the play cursor;
// a stopped buffer reports both cursors at the same place.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win32/types.h"

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DSERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DSERR_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);

constexpr uint16_t WAVE_FORMAT_PCM = 1;
struct WAVEFORMATEX {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;
};

// Device caps flags.
constexpr DWORD DSCAPS_PRIMARYMONO = 0x00000001;
constexpr DWORD DSCAPS_PRIMARYSTEREO = 0x00000002;
constexpr DWORD DSCAPS_PRIMARY8BIT = 0x00000004;
constexpr DWORD DSCAPS_PRIMARY16BIT = 0x00000008;
constexpr DWORD DSCAPS_CONTINUOUSRATE = 0x00000010;
constexpr DWORD DSCAPS_EMULDRIVER = 0x00000020;
constexpr DWORD DSCAPS_SECONDARYMONO = 0x00000100;
constexpr DWORD DSCAPS_SECONDARYSTEREO = 0x00000200;
constexpr DWORD DSCAPS_SECONDARY8BIT = 0x00000400;
constexpr DWORD DSCAPS_SECONDARY16BIT = 0x00000800;

struct DSCAPS {
  DWORD dwSize = 0;
  DWORD dwFlags = 0;
  DWORD dwMinSecondarySampleRate = 0;
  DWORD dwMaxSecondarySampleRate = 0;
  DWORD dwPrimaryBuffers = 0;
  DWORD dwMaxHwMixingAllBuffers = 0;
  DWORD dwMaxHw3DAllBuffers = 0;
};

// Buffer description flags.
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_STATIC = 0x00000002;
constexpr DWORD DSBCAPS_CTRL3D = 0x00000010;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;

struct DSBUFFERDESC {
  DWORD dwSize = sizeof(DSBUFFERDESC);
  DWORD dwFlags = 0;
  DWORD dwBufferBytes = 0;
  const WAVEFORMATEX* lpwfxFormat = nullptr;
};

constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;
constexpr DWORD DSBPLAY_LOOPING = 0x00000001;
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_RIGHT = 10000;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;

constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

constexpr DWORD DSSPEAKER_DIRECTOUT = 0;
constexpr DWORD DSSPEAKER_STEREO = 4;

constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr DWORD DS3D_DEFERRED = 1;

struct D3DVECTOR {
  float x = 0, y = 0, z = 0;
};

// Interface ids for QueryInterface.
enum class REFIID {
  IDirectSoundBuffer,
  IDirectSoundBuffer8,
  IDirectSound3DBuffer,
  IDirectSound3DListener,
};

namespace dsound_detail {
class Mixer;
struct BufferState;
}  // namespace dsound_detail

class IDirectSound3DBuffer8;
class IDirectSound3DListener8;

// One buffer, primary or secondary. IDirectSoundBuffer and
// IDirectSoundBuffer8 are the same object here.
class IDirectSoundBuffer8 {
 public:
  ULONG AddRef();
  ULONG Release();
  HRESULT QueryInterface(REFIID iid, void** out);

  HRESULT GetStatus(DWORD* status);
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags);
  HRESULT Stop();
  HRESULT GetCurrentPosition(DWORD* play, DWORD* write);
  HRESULT SetCurrentPosition(DWORD position);
  HRESULT GetVolume(LONG* volume);
  HRESULT SetVolume(LONG volume);
  HRESULT GetPan(LONG* pan);
  HRESULT SetPan(LONG pan);
  HRESULT GetFrequency(DWORD* frequency);
  HRESULT SetFrequency(DWORD frequency);  // 0 restores the format's rate
  HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
               DWORD* bytes2, DWORD flags);
  // bytes1 and bytes2: how much of each part was written (0 for a look).
  HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2);
  HRESULT Restore();

  // Not part of the shape: the buffer's byte size (0 for the primary).
  DWORD Size() const;

 private:
  friend class IDirectSound8;
  friend class dsound_detail::Mixer;
  friend class IDirectSound3DBuffer8;
  friend class IDirectSound3DListener8;
  IDirectSoundBuffer8(std::shared_ptr<dsound_detail::Mixer> mixer,
                      std::shared_ptr<dsound_detail::BufferState> state);
  ~IDirectSoundBuffer8();
  std::shared_ptr<dsound_detail::Mixer> m_Mixer;
  std::shared_ptr<dsound_detail::BufferState> m_State;
  // What Lock hands out; Unlock copies it into the buffer. Several locks may
  // be outstanding at once (different threads), each with its own area.
  struct LockArea {
    std::vector<uint8_t> bytes;
    DWORD offset = 0;
    bool inUse = false;
  };
  std::vector<std::unique_ptr<LockArea>> m_Locks;
  ULONG m_Refs = 1;
  IDirectSound3DBuffer8* m_3D = nullptr;
  IDirectSound3DListener8* m_Listener = nullptr;
};
using IDirectSoundBuffer = IDirectSoundBuffer8;

// The positional face of a 3-D buffer: values are stored, not rendered.
class IDirectSound3DBuffer8 {
 public:
  ULONG AddRef();
  ULONG Release();
  HRESULT GetPosition(D3DVECTOR* position);
  HRESULT SetPosition(float x, float y, float z, DWORD apply);
  HRESULT GetVelocity(D3DVECTOR* velocity);
  HRESULT SetVelocity(float x, float y, float z, DWORD apply);

 private:
  friend class IDirectSoundBuffer8;
  explicit IDirectSound3DBuffer8(IDirectSoundBuffer8* owner) : m_Owner(owner) {}
  IDirectSoundBuffer8* m_Owner;
};
using IDirectSound3DBuffer = IDirectSound3DBuffer8;

// The listener, reached from the primary buffer: values are stored.
class IDirectSound3DListener8 {
 public:
  ULONG AddRef();
  ULONG Release();
  HRESULT GetPosition(D3DVECTOR* position);
  HRESULT SetPosition(float x, float y, float z, DWORD apply);
  HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top);
  HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply);

 private:
  friend class IDirectSoundBuffer8;
  explicit IDirectSound3DListener8(IDirectSoundBuffer8* owner) : m_Owner(owner) {}
  IDirectSoundBuffer8* m_Owner;
};
using IDirectSound3DListener = IDirectSound3DListener8;

class IDirectSound8 {
 public:
  ULONG AddRef();
  ULONG Release();
  HRESULT GetCaps(DSCAPS* caps);
  HRESULT SetCooperativeLevel(HWND window, DWORD level);
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer);
  HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate);
  HRESULT GetSpeakerConfig(DWORD* config);
  HRESULT SetSpeakerConfig(DWORD config);

 private:
  friend HRESULT DirectSoundCreate8(const void*, IDirectSound8**, void*);
  explicit IDirectSound8(std::shared_ptr<dsound_detail::Mixer> mixer);
  ~IDirectSound8();
  std::shared_ptr<dsound_detail::Mixer> m_Mixer;
  ULONG m_Refs = 1;
};

class IDirectSoundCapture8 {
 public:
  ULONG AddRef();
  ULONG Release();

 private:
  friend HRESULT DirectSoundCaptureCreate8(const void*, IDirectSoundCapture8**, void*);
  IDirectSoundCapture8() = default;
  ~IDirectSoundCapture8() = default;
  ULONG m_Refs = 1;
};

// device: null for the default device (the only one).
HRESULT DirectSoundCreate8(const void* device, IDirectSound8** out, void* outer);
HRESULT DirectSoundCaptureCreate8(const void* device, IDirectSoundCapture8** out, void* outer);

namespace dsound_backend {
enum class Kind { Default, Manual, Null, Sdl };
// Backend for devices created from now on; Default reads VELMORA_AUDIO.
void Set(Kind kind);
}  // namespace dsound_backend
