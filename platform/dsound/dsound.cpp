/*
 * Creates devices and, through them, buffers, checking each request before anything is allocated
 * for the caller. A device is a thin counted handle on a shared Mixer; each buffer holds that
 * mixer too, so mixing state survives while either is alive. Caps and speaker configuration come
 * from process-wide globals under their own lock, while the cooperative level belongs to the
 * mixer.
 */
#include "platform/dsound/dsound.h"

#include <new>

#include "platform/dsound/mixer.h"

using namespace dsound_detail;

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
  // Must come before the guard below: TakeFailure locks the same non-recursive mutex and would
  // deadlock under it.
  if (TakeFailure(dsound_test::Fail::GetCaps)) return DSERR_GENERIC;
  std::lock_guard<std::mutex> guard(G().lock);
  *caps = G().customCaps ? G().caps : SoftwareCaps();
  // Custom caps may carry a different dwSize, so the field is set again after the copy.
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
  // A primary buffer has no size or format of its own to request. It reports 16-bit stereo at the
  // mixer's rate, so at 44100 frames a second nAvgBytesPerSec is 176400.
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
    // The block size must match the format, for example 2 channels of 16 bits give 4 bytes. The
    // buffer must hold at least one block, and a 3-D buffer must be mono.
    if (!f || f->wFormatTag != WAVE_FORMAT_PCM || (f->nChannels != 1 && f->nChannels != 2) ||
        (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) ||
        f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8 || f->nSamplesPerSec < DSBFREQUENCY_MIN ||
        f->nSamplesPerSec > DSBFREQUENCY_MAX || desc->dwBufferBytes < f->nBlockAlign ||
        ((desc->dwFlags & DSBCAPS_CTRL3D) && f->nChannels != 1))
      return DSERR_INVALIDPARAM;
    if (TakeFailure(dsound_test::Fail::CreateBuffer)) return DSERR_GENERIC;
    try {
      // Silence is the midpoint 0x80 for unsigned 8-bit samples and zero for signed 16-bit ones.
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
    // The sample bytes are shared, not copied: data unlocked into either buffer is heard in both.
    // Volume, pan and frequency are copied and then go their own ways; play state, position and
    // 3-D values start fresh.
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
  // The configuration is global, so a change through one device shows in all others.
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
  // Only the default device exists, so a non-null id finds no driver.
  if (device) return DSERR_NODRIVER;
  if (TakeFailure(dsound_test::Fail::Create)) return DSERR_NODRIVER;
  auto mixer = std::make_shared<Mixer>(ChooseBackend());
  {
    std::lock_guard<std::mutex> guard(G().lock);
    // The newest device becomes the one the test controls act on. This reference does not keep the
    // mixer alive; the device and its buffers do.
    G().current = mixer;
  }
  *out = new IDirectSound8(std::move(mixer));
  return DS_OK;
}

HRESULT DirectSoundCaptureCreate8(const void* device, IDirectSoundCapture8** out, void* outer) {
  if (!out || outer) return DSERR_INVALIDPARAM;
  *out = nullptr;
  // The capture object only counts its references and records nothing.
  if (device || TakeFailure(dsound_test::Fail::CaptureCreate)) return DSERR_NODRIVER;
  *out = new IDirectSoundCapture8();
  return DS_OK;
}

