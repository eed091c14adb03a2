#include "platform/dsound/dsound.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace dsound_detail {

using Clock = std::chrono::steady_clock;
using dsound_backend::Kind;

constexpr int kDefaultOutputRate = 44100;
constexpr int kLeadMs = 10;

struct BufferState {
  std::shared_ptr<std::vector<uint8_t>> data;  // shared with duplicates
  WAVEFORMATEX format;
  DWORD flags = 0;
  DWORD size = 0;
  bool primary = false;
  bool playing = false;
  bool looping = false;
  bool lost = false;
  uint64_t position = 0;  // frames, 32.32 fixed point
  LONG volume = 0;
  LONG pan = 0;
  DWORD frequency = 0;
  D3DVECTOR position3d;
  D3DVECTOR velocity3d;

  DWORD Frames() const { return format.nBlockAlign ? size / format.nBlockAlign : 0; }
  DWORD PlayCursor() const { return static_cast<DWORD>(position >> 32) * format.nBlockAlign; }
  DWORD Lead() const {
    DWORD lead = format.nSamplesPerSec * kLeadMs / 1000 * format.nBlockAlign;
    return size ? std::min(lead, size - format.nBlockAlign) : 0;
  }
};

struct Listener {
  D3DVECTOR position;
  D3DVECTOR front{0, 0, 1};
  D3DVECTOR top{0, 1, 0};
};

// Global switches shared by every device.
struct Globals {
  std::mutex lock;
  Kind backend = Kind::Default;
  std::array<int, static_cast<int>(dsound_test::Fail::Count)> failures{};
  DSCAPS caps;
  bool customCaps = false;
  DWORD speakerConfig = DSSPEAKER_STEREO;
  std::weak_ptr<Mixer> current;
};
Globals& G() {
  static Globals g;
  return g;
}

bool TakeFailure(dsound_test::Fail what) {
  std::lock_guard<std::mutex> guard(G().lock);
  int& n = G().failures[static_cast<int>(what)];
  if (n <= 0) return false;
  --n;
  return true;
}

DSCAPS SoftwareCaps() {
  DSCAPS caps;
  caps.dwSize = sizeof(DSCAPS);
  caps.dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT |
                 DSCAPS_PRIMARY16BIT | DSCAPS_CONTINUOUSRATE | DSCAPS_EMULDRIVER |
                 DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT |
                 DSCAPS_SECONDARY16BIT;
  caps.dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
  caps.dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
  caps.dwPrimaryBuffers = 1;
  return caps;
}

float Gain(LONG centibels) {
  if (centibels <= DSBVOLUME_MIN) return 0.0f;
  return static_cast<float>(std::pow(10.0, centibels / 2000.0));
}

class Mixer {
 public:
  explicit Mixer(Kind kind) : m_Kind(kind), m_Last(Clock::now()) {
    if (m_Kind == Kind::Sdl && !OpenSdl()) m_Kind = Kind::Null;
  }
  ~Mixer() { CloseSdl(); }

  Kind kind() const { return m_Kind; }
  int rate() const { return m_Rate; }
  std::mutex& lock() { return m_Lock; }

  // Under the lock: the null backend follows the wall clock.
  void Sync() {
    if (m_Kind != Kind::Null) return;
    auto now = Clock::now();
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - m_Last).count();
    int64_t frames = elapsed * m_Rate / 1000000;
    if (frames <= 0) return;
    m_Last += std::chrono::microseconds(frames * 1000000 / m_Rate);
    MixLocked(nullptr, static_cast<int>(std::min<int64_t>(frames, m_Rate)));
  }

  void Add(BufferState* state) { m_Buffers.push_back(state); }
  void Remove(BufferState* state) {
    m_Buffers.erase(std::remove(m_Buffers.begin(), m_Buffers.end(), state), m_Buffers.end());
  }
  int SecondaryCount() const {
    return static_cast<int>(std::count_if(m_Buffers.begin(), m_Buffers.end(),
                                          [](const BufferState* b) { return !b->primary; }));
  }

  // Mixes frames output frames of every playing buffer into out (interleaved
  // stereo, added), or only advances the cursors when out is null.
  void MixLocked(float* out, int frames) {
    for (BufferState* b : m_Buffers) {
      if (b->primary || !b->playing) continue;
      MixBuffer(*b, out, frames);
    }
  }

  void Advance(int frames) {
    std::vector<float> block(static_cast<size_t>(frames) * 2, 0.0f);
    std::lock_guard<std::mutex> guard(m_Lock);
    MixLocked(block.data(), frames);
    m_Output.insert(m_Output.end(), block.begin(), block.end());
  }
  std::vector<float> TakeOutput() {
    std::lock_guard<std::mutex> guard(m_Lock);
    std::vector<float> out;
    out.swap(m_Output);
    return out;
  }
  void LoseAll() {
    std::lock_guard<std::mutex> guard(m_Lock);
    for (BufferState* b : m_Buffers) {
      if (b->primary) continue;
      b->lost = true;
      b->playing = false;
      b->looping = false;
      std::fill(b->data->begin(), b->data->end(), b->format.wBitsPerSample == 8 ? 0x80 : 0x00);
    }
  }

  Listener listener;
  DWORD cooperativeLevel = 0;

 private:
  static float Sample(const BufferState& b, DWORD frame, int channel) {
    const uint8_t* p = b.data->data() + static_cast<size_t>(frame) * b.format.nBlockAlign;
    if (b.format.wBitsPerSample == 16) {
      p += channel * 2;
      int16_t v = static_cast<int16_t>(p[0] | (p[1] << 8));
      return v / 32768.0f;
    }
    p += channel;
    return (static_cast<int>(p[0]) - 128) / 128.0f;
  }

  void MixBuffer(BufferState& b, float* out, int frames) {
    const DWORD total = b.Frames();
    if (total == 0 || b.data->size() < static_cast<size_t>(total) * b.format.nBlockAlign) {
      b.playing = false;
      return;
    }
    const uint64_t end = static_cast<uint64_t>(total) << 32;
    const uint64_t step = (static_cast<uint64_t>(b.frequency) << 32) / static_cast<uint64_t>(m_Rate);
    float gain = Gain(b.volume);
    float left = gain, right = gain;
    if (b.pan > 0) left *= b.pan >= DSBPAN_RIGHT ? 0.0f : Gain(-b.pan);
    if (b.pan < 0) right *= b.pan <= DSBPAN_LEFT ? 0.0f : Gain(b.pan);
    const bool stereo = b.format.nChannels == 2;

    if (!out) {
      uint64_t advance = step * static_cast<uint64_t>(frames);
      uint64_t next = b.position + advance;
      if (next >= end) {
        if (b.looping) {
          next %= end;
        } else {
          b.playing = false;
          next = 0;
        }
      }
      b.position = next;
      return;
    }
    for (int i = 0; i < frames; ++i) {
      DWORD f0 = static_cast<DWORD>(b.position >> 32);
      float frac = static_cast<float>(static_cast<uint32_t>(b.position)) / 4294967296.0f;
      DWORD f1 = f0 + 1;
      if (f1 >= total) f1 = b.looping ? 0 : f0;
      float l0 = Sample(b, f0, 0), l1 = Sample(b, f1, 0);
      float sl = l0 + (l1 - l0) * frac;
      float sr = sl;
      if (stereo) {
        float r0 = Sample(b, f0, 1), r1 = Sample(b, f1, 1);
        sr = r0 + (r1 - r0) * frac;
      }
      out[2 * i] += sl * left;
      out[2 * i + 1] += sr * right;
      b.position += step;
      if (b.position >= end) {
        if (b.looping) {
          b.position -= end;
        } else {
          b.playing = false;
          b.position = 0;
          return;
        }
      }
    }
  }

  static void SdlCallback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<Mixer*>(user);
    int frames = len / static_cast<int>(2 * sizeof(float));
    auto* out = reinterpret_cast<float*>(stream);
    std::fill(out, out + frames * 2, 0.0f);
    std::lock_guard<std::mutex> guard(self->m_Lock);
    self->MixLocked(out, frames);
    for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  }

  bool OpenSdl() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = kDefaultOutputRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &Mixer::SdlCallback;
    want.userdata = this;
    m_Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (m_Device == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    m_Rate = have.freq > 0 ? have.freq : kDefaultOutputRate;
    SDL_PauseAudioDevice(m_Device, 0);
    return true;
  }
  void CloseSdl() {
    if (m_Device == 0) return;
    SDL_CloseAudioDevice(m_Device);  // waits for a running callback
    m_Device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  Kind m_Kind;
  int m_Rate = kDefaultOutputRate;
  SDL_AudioDeviceID m_Device = 0;
  Clock::time_point m_Last;
  std::mutex m_Lock;
  std::vector<BufferState*> m_Buffers;
  std::vector<float> m_Output;
};

Kind ChooseBackend() {
  Kind kind;
  {
    std::lock_guard<std::mutex> guard(G().lock);
    kind = G().backend;
  }
  if (kind != Kind::Default) return kind;
  const char* env = std::getenv("VELMORA_AUDIO");
  std::string value = env ? env : "";
  if (value == "null") return Kind::Null;
  if (value == "manual") return Kind::Manual;
  return Kind::Sdl;  // falls back to null when no device opens
}

// Takes the mixer's lock and brings the null backend's clock up to date.
class Guard {
 public:
  explicit Guard(Mixer& mixer) : m_Lock(mixer.lock()) { mixer.Sync(); }

 private:
  std::lock_guard<std::mutex> m_Lock;
};

std::shared_ptr<Mixer> Current() {
  std::lock_guard<std::mutex> guard(G().lock);
  return G().current.lock();
}

}  // namespace dsound_detail

using namespace dsound_detail;

// ---------------------------------------------------------------- buffer

IDirectSoundBuffer8::IDirectSoundBuffer8(std::shared_ptr<Mixer> mixer, std::shared_ptr<BufferState> state)
    : m_Mixer(std::move(mixer)), m_State(std::move(state)) {
  std::lock_guard<std::mutex> guard(m_Mixer->lock());
  m_Mixer->Add(m_State.get());
}

IDirectSoundBuffer8::~IDirectSoundBuffer8() {
  {
    std::lock_guard<std::mutex> guard(m_Mixer->lock());
    m_Mixer->Remove(m_State.get());
  }
  delete m_3D;
  delete m_Listener;
}

ULONG IDirectSoundBuffer8::AddRef() { return ++m_Refs; }
ULONG IDirectSoundBuffer8::Release() {
  ULONG left = --m_Refs;
  if (left == 0) delete this;
  return left;
}

HRESULT IDirectSoundBuffer8::QueryInterface(REFIID iid, void** out) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  switch (iid) {
    case REFIID::IDirectSoundBuffer:
      AddRef();
      *out = this;
      return DS_OK;
    case REFIID::IDirectSoundBuffer8:
      if (m_State->primary || TakeFailure(dsound_test::Fail::QueryBuffer8)) return DSERR_NOINTERFACE;
      AddRef();
      *out = this;
      return DS_OK;
    case REFIID::IDirectSound3DBuffer:
      if (m_State->primary || !(m_State->flags & DSBCAPS_CTRL3D) ||
          TakeFailure(dsound_test::Fail::Query3DBuffer))
        return DSERR_NOINTERFACE;
      if (!m_3D) m_3D = new IDirectSound3DBuffer8(this);
      AddRef();
      *out = m_3D;
      return DS_OK;
    case REFIID::IDirectSound3DListener:
      if (!m_State->primary || !(m_State->flags & DSBCAPS_CTRL3D) ||
          TakeFailure(dsound_test::Fail::QueryListener))
        return DSERR_NOINTERFACE;
      if (!m_Listener) m_Listener = new IDirectSound3DListener8(this);
      AddRef();
      *out = m_Listener;
      return DS_OK;
  }
  return DSERR_NOINTERFACE;
}

HRESULT IDirectSoundBuffer8::GetStatus(DWORD* status) {
  if (!status) return DSERR_INVALIDPARAM;
  Guard guard(*m_Mixer);
  const BufferState& b = *m_State;
  *status = (b.playing ? DSBSTATUS_PLAYING : 0) | (b.playing && b.looping ? DSBSTATUS_LOOPING : 0) |
            (b.lost ? DSBSTATUS_BUFFERLOST : 0);
  return DS_OK;
}

HRESULT IDirectSoundBuffer8::Play(DWORD, DWORD, DWORD flags) {
  Guard guard(*m_Mixer);
  BufferState& b = *m_State;
  if (b.primary) return DS_OK;
  if (b.lost) return DSERR_BUFFERLOST;
  b.playing = true;
  b.looping = (flags & DSBPLAY_LOOPING) != 0;
  return DS_OK;
}

HRESULT IDirectSoundBuffer8::Stop() {
  Guard guard(*m_Mixer);
  m_State->playing = false;
  return DS_OK;
}

HRESULT IDirectSoundBuffer8::GetCurrentPosition(DWORD* play, DWORD* write) {
  Guard guard(*m_Mixer);
  const BufferState& b = *m_State;
  if (b.primary) return DSERR_INVALIDCALL;
  DWORD p = b.PlayCursor();
  if (play) *play = p;
  if (write) *write = b.playing ? (p + b.Lead()) % b.size : p;
  return DS_OK;
}

HRESULT IDirectSoundBuffer8::SetCurrentPosition(DWORD position) {
  Guard guard(*m_Mixer);
  BufferState& b = *m_State;
  if (b.primary) return DSERR_INVALIDCALL;
  if (position >= b.size) return DSERR_INVALIDPARAM;
  b.position = static_cast<uint64_t>(position / b.format.nBlockAlign) << 32;
  return DS_OK;
}

HRESULT IDirectSoundBuffer8::GetVolume(LONG* volume) {
  if (!volume) return DSERR_INVALIDPARAM;
  Guard guard(*m_Mixer);
  if (!(m_State->flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  *volume = m_State->volume;
  return DS_OK;
}

HRESULT IDirectSoundBuffer8::SetVolume(LONG volume) {
  Guard guard(*m_Mixer);
  if (!(m_State->flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  m_State->volume = volume;
  return DS_OK;
}

HRESULT IDirectSoundBuffer8::GetPan(LONG* pan) {
  if (!pan) return DSERR_INVALIDPARAM;
  Guard guard(*m_Mixer);
  if (!(m_State->flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  *pan = m_State->pan;
  return DS_OK;
}

HRESULT IDirectSoundBuffer8::SetPan(LONG pan) {
  Guard guard(*m_Mixer);
  if (!(m_State->flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
  m_State->pan = pan;
  return DS_OK;
}

HRESULT IDirectSoundBuffer8::GetFrequency(DWORD* frequency) {
  if (!frequency) return DSERR_INVALIDPARAM;
  Guard guard(*m_Mixer);
  if (!(m_State->flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  *frequency = m_State->frequency;
  return DS_OK;
}

HRESULT IDirectSoundBuffer8::SetFrequency(DWORD frequency) {
  Guard guard(*m_Mixer);
  if (!(m_State->flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  if (frequency == 0) frequency = m_State->format.nSamplesPerSec;
  if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
  m_State->frequency = frequency;
  return DS_OK;
}

HRESULT IDirectSoundBuffer8::GetFormat(WAVEFORMATEX* format) {
  if (!format) return DSERR_INVALIDPARAM;
  Guard guard(*m_Mixer);
  *format = m_State->format;
  return DS_OK;
}

HRESULT IDirectSoundBuffer8::Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                                  DWORD* bytes2, DWORD flags) {
  if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
  Guard guard(*m_Mixer);
  BufferState& b = *m_State;
  if (b.primary) return DSERR_INVALIDCALL;
  if (b.lost) return DSERR_BUFFERLOST;
  if (flags & DSBLOCK_FROMWRITECURSOR) offset = b.playing ? (b.PlayCursor() + b.Lead()) % b.size : b.PlayCursor();
  if (flags & DSBLOCK_ENTIREBUFFER) bytes = b.size;
  if (offset >= b.size || bytes == 0 || bytes > b.size) return DSERR_INVALIDPARAM;
  DWORD first = std::min(bytes, b.size - offset);
  DWORD second = bytes - first;
  if (second && (!part2 || !bytes2)) return DSERR_INVALIDPARAM;
  // The caller writes into a private area that Unlock copies into the
  // buffer under the lock, so a mixing thread never reads half-written bytes.
  LockArea* area = nullptr;
  for (auto& a : m_Locks)
    if (!a->inUse) {
      area = a.get();
      break;
    }
  if (!area) {
    m_Locks.push_back(std::make_unique<LockArea>());
    area = m_Locks.back().get();
  }
  if (area->bytes.size() < bytes) area->bytes.resize(bytes);
  uint8_t* p = area->bytes.data();
  std::memcpy(p, b.data->data() + offset, first);
  if (second) std::memcpy(p + first, b.data->data(), second);
  *part1 = p;
  *bytes1 = first;
  if (part2) *part2 = second ? p + first : nullptr;
  if (bytes2) *bytes2 = second;
  area->inUse = true;
  area->offset = offset;
  return DS_OK;
}

HRESULT IDirectSoundBuffer8::Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) {
  Guard guard(*m_Mixer);
  BufferState& b = *m_State;
  LockArea* area = nullptr;
  for (auto& a : m_Locks)
    if (a->inUse && a->bytes.data() == part1) area = a.get();
  if (!area) return DSERR_INVALIDPARAM;
  uint8_t* p = area->bytes.data();
  if (bytes1 > b.size - area->offset || bytes2 > area->offset || (bytes2 && part2 != p + bytes1) ||
      bytes1 + bytes2 > area->bytes.size())
    return DSERR_INVALIDPARAM;
  area->inUse = false;
  if (b.lost) return DSERR_BUFFERLOST;
  std::memcpy(b.data->data() + area->offset, p, bytes1);
  if (bytes2) std::memcpy(b.data->data(), p + bytes1, bytes2);
  return DS_OK;
}

HRESULT IDirectSoundBuffer8::Restore() {
  Guard guard(*m_Mixer);
  m_State->lost = false;
  return DS_OK;
}

DWORD IDirectSoundBuffer8::Size() const { return m_State->size; }

// ---------------------------------------------------------------- 3-D

ULONG IDirectSound3DBuffer8::AddRef() { return m_Owner->AddRef(); }
ULONG IDirectSound3DBuffer8::Release() { return m_Owner->Release(); }
HRESULT IDirectSound3DBuffer8::GetPosition(D3DVECTOR* position) {
  if (!position) return DSERR_INVALIDPARAM;
  Guard guard(*m_Owner->m_Mixer);
  *position = m_Owner->m_State->position3d;
  return DS_OK;
}
HRESULT IDirectSound3DBuffer8::SetPosition(float x, float y, float z, DWORD) {
  Guard guard(*m_Owner->m_Mixer);
  m_Owner->m_State->position3d = {x, y, z};
  return DS_OK;
}
HRESULT IDirectSound3DBuffer8::GetVelocity(D3DVECTOR* velocity) {
  if (!velocity) return DSERR_INVALIDPARAM;
  Guard guard(*m_Owner->m_Mixer);
  *velocity = m_Owner->m_State->velocity3d;
  return DS_OK;
}
HRESULT IDirectSound3DBuffer8::SetVelocity(float x, float y, float z, DWORD) {
  Guard guard(*m_Owner->m_Mixer);
  m_Owner->m_State->velocity3d = {x, y, z};
  return DS_OK;
}

ULONG IDirectSound3DListener8::AddRef() { return m_Owner->AddRef(); }
ULONG IDirectSound3DListener8::Release() { return m_Owner->Release(); }
HRESULT IDirectSound3DListener8::GetPosition(D3DVECTOR* position) {
  if (!position) return DSERR_INVALIDPARAM;
  Guard guard(*m_Owner->m_Mixer);
  *position = m_Owner->m_Mixer->listener.position;
  return DS_OK;
}
HRESULT IDirectSound3DListener8::SetPosition(float x, float y, float z, DWORD) {
  Guard guard(*m_Owner->m_Mixer);
  m_Owner->m_Mixer->listener.position = {x, y, z};
  return DS_OK;
}
HRESULT IDirectSound3DListener8::GetOrientation(D3DVECTOR* front, D3DVECTOR* top) {
  if (!front || !top) return DSERR_INVALIDPARAM;
  Guard guard(*m_Owner->m_Mixer);
  *front = m_Owner->m_Mixer->listener.front;
  *top = m_Owner->m_Mixer->listener.top;
  return DS_OK;
}
HRESULT IDirectSound3DListener8::SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz,
                                                DWORD) {
  Guard guard(*m_Owner->m_Mixer);
  m_Owner->m_Mixer->listener.front = {fx, fy, fz};
  m_Owner->m_Mixer->listener.top = {tx, ty, tz};
  return DS_OK;
}

// ---------------------------------------------------------------- device

IDirectSound8::IDirectSound8(std::shared_ptr<Mixer> mixer) : m_Mixer(std::move(mixer)) {}
IDirectSound8::~IDirectSound8() = default;

ULONG IDirectSound8::AddRef() { return ++m_Refs; }
ULONG IDirectSound8::Release() {
  ULONG left = --m_Refs;
  if (left == 0) delete this;
  return left;
}

HRESULT IDirectSound8::GetCaps(DSCAPS* caps) {
  if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
  if (TakeFailure(dsound_test::Fail::GetCaps)) return DSERR_GENERIC;
  std::lock_guard<std::mutex> guard(G().lock);
  *caps = G().customCaps ? G().caps : SoftwareCaps();
  caps->dwSize = sizeof(DSCAPS);
  return DS_OK;
}

HRESULT IDirectSound8::SetCooperativeLevel(HWND, DWORD level) {
  if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
  if (TakeFailure(dsound_test::Fail::CooperativeLevel)) return DSERR_GENERIC;
  std::lock_guard<std::mutex> guard(m_Mixer->lock());
  m_Mixer->cooperativeLevel = level;
  return DS_OK;
}

HRESULT IDirectSound8::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) {
  if (!desc || !buffer || outer) return DSERR_INVALIDPARAM;
  *buffer = nullptr;
  auto state = std::make_shared<BufferState>();
  state->flags = desc->dwFlags;
  state->data = std::make_shared<std::vector<uint8_t>>();
  if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
    if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    if (TakeFailure(dsound_test::Fail::CreatePrimary)) return DSERR_GENERIC;
    state->primary = true;
    state->format.wFormatTag = WAVE_FORMAT_PCM;
    state->format.nChannels = 2;
    state->format.nSamplesPerSec = static_cast<uint32_t>(m_Mixer->rate());
    state->format.wBitsPerSample = 16;
    state->format.nBlockAlign = 4;
    state->format.nAvgBytesPerSec = state->format.nSamplesPerSec * 4;
  } else {
    const WAVEFORMATEX* f = desc->lpwfxFormat;
    if (!f || f->wFormatTag != WAVE_FORMAT_PCM || (f->nChannels != 1 && f->nChannels != 2) ||
        (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) ||
        f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8 || f->nSamplesPerSec < DSBFREQUENCY_MIN ||
        f->nSamplesPerSec > DSBFREQUENCY_MAX || desc->dwBufferBytes < f->nBlockAlign ||
        ((desc->dwFlags & DSBCAPS_CTRL3D) && f->nChannels != 1))
      return DSERR_INVALIDPARAM;
    if (TakeFailure(dsound_test::Fail::CreateBuffer)) return DSERR_GENERIC;
    try {
      state->data->assign(desc->dwBufferBytes, f->wBitsPerSample == 8 ? 0x80 : 0x00);
    } catch (const std::bad_alloc&) {
      return DSERR_OUTOFMEMORY;
    }
    state->format = *f;
    state->size = desc->dwBufferBytes;
    state->frequency = f->nSamplesPerSec;
  }
  *buffer = new IDirectSoundBuffer8(m_Mixer, std::move(state));
  return DS_OK;
}

HRESULT IDirectSound8::DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) {
  if (!original || !duplicate) return DSERR_INVALIDPARAM;
  *duplicate = nullptr;
  if (TakeFailure(dsound_test::Fail::Duplicate)) return DSERR_GENERIC;
  auto state = std::make_shared<BufferState>();
  {
    Guard guard(*m_Mixer);
    const BufferState& from = *original->m_State;
    if (from.primary) return DSERR_INVALIDCALL;
    state->data = from.data;
    state->format = from.format;
    state->flags = from.flags;
    state->size = from.size;
    state->volume = from.volume;
    state->pan = from.pan;
    state->frequency = from.frequency;
  }
  *duplicate = new IDirectSoundBuffer8(m_Mixer, std::move(state));
  return DS_OK;
}

HRESULT IDirectSound8::GetSpeakerConfig(DWORD* config) {
  if (!config) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(G().lock);
  *config = G().speakerConfig;
  return DS_OK;
}

HRESULT IDirectSound8::SetSpeakerConfig(DWORD config) {
  std::lock_guard<std::mutex> guard(G().lock);
  G().speakerConfig = config;
  return DS_OK;
}

ULONG IDirectSoundCapture8::AddRef() { return ++m_Refs; }
ULONG IDirectSoundCapture8::Release() {
  ULONG left = --m_Refs;
  if (left == 0) delete this;
  return left;
}

HRESULT DirectSoundCreate8(const void* device, IDirectSound8** out, void* outer) {
  if (!out || outer) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (device) return DSERR_NODRIVER;
  if (TakeFailure(dsound_test::Fail::Create)) return DSERR_NODRIVER;
  auto mixer = std::make_shared<Mixer>(ChooseBackend());
  {
    std::lock_guard<std::mutex> guard(G().lock);
    G().current = mixer;
  }
  *out = new IDirectSound8(std::move(mixer));
  return DS_OK;
}

HRESULT DirectSoundCaptureCreate8(const void* device, IDirectSoundCapture8** out, void* outer) {
  if (!out || outer) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (device || TakeFailure(dsound_test::Fail::CaptureCreate)) return DSERR_NODRIVER;
  *out = new IDirectSoundCapture8();
  return DS_OK;
}

namespace dsound_backend {
void Set(Kind kind) {
  std::lock_guard<std::mutex> guard(G().lock);
  G().backend = kind;
}
}  // namespace dsound_backend

namespace dsound_test {
void FailNext(Fail what, int times) {
  std::lock_guard<std::mutex> guard(G().lock);
  G().failures[static_cast<int>(what)] = times;
}
void ClearFailures() {
  std::lock_guard<std::mutex> guard(G().lock);
  G().failures.fill(0);
}
void SetCaps(const DSCAPS& caps) {
  std::lock_guard<std::mutex> guard(G().lock);
  G().caps = caps;
  G().customCaps = true;
}
void ResetCaps() {
  std::lock_guard<std::mutex> guard(G().lock);
  G().customCaps = false;
}
DWORD SystemSpeakerConfig() {
  std::lock_guard<std::mutex> guard(G().lock);
  return G().speakerConfig;
}
void SetSystemSpeakerConfig(DWORD config) {
  std::lock_guard<std::mutex> guard(G().lock);
  G().speakerConfig = config;
}
dsound_backend::Kind CurrentBackend() {
  auto mixer = Current();
  return mixer ? mixer->kind() : dsound_backend::Kind::Default;
}
int OutputRate() {
  auto mixer = Current();
  return mixer ? mixer->rate() : 0;
}
bool Advance(int frames) {
  auto mixer = Current();
  if (!mixer || mixer->kind() != dsound_backend::Kind::Manual || frames < 0) return false;
  mixer->Advance(frames);
  return true;
}
std::vector<float> TakeOutput() {
  auto mixer = Current();
  return mixer ? mixer->TakeOutput() : std::vector<float>{};
}
void LoseAllBuffers() {
  if (auto mixer = Current()) mixer->LoseAll();
}
int LiveBufferCount() {
  auto mixer = Current();
  if (!mixer) return 0;
  std::lock_guard<std::mutex> guard(mixer->lock());
  return mixer->SecondaryCount();
}
DWORD CooperativeLevel() {
  auto mixer = Current();
  if (!mixer) return 0;
  std::lock_guard<std::mutex> guard(mixer->lock());
  return mixer->cooperativeLevel;
}
}  // namespace dsound_test
