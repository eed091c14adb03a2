/*
 * Implements the sound buffer calls and the 3-D buffer and listener objects attached to a buffer.
 * Each buffer pairs a BufferState with a shared Mixer that walks the same state while mixing, so
 * methods that read or change playback state first take a guard on that mixer. Sample data goes in
 * through Lock, which hands out a private copy, and Unlock, which writes that copy back. The 3-D
 * objects keep no values or count of their own: they forward to the owning buffer, so one
 * reference count governs them all.
 */
#include <algorithm>
#include <cstring>

#include "platform/dsound/mixer.h"

using namespace dsound_detail;

// ---------------------------------------------------------------- buffer

IDirectSoundBuffer8::IDirectSoundBuffer8(std::shared_ptr<Mixer> mixer, std::shared_ptr<BufferState> state)
    : m_Mixer(std::move(mixer)), m_State(std::move(state)) {
  std::lock_guard<std::mutex> guard(m_Mixer->lock());
  m_Mixer->Add(m_State.get());
}

// The mixer holds a bare pointer to the state, so the state is taken off its list under the lock
// before m_State can free it. The 3-D objects are deleted here because their own Release only
// forwards to this buffer.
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
  // The object is gone after this, so the result comes from the local copy and not from m_Refs.
  if (left == 0) delete this;
  return left;
}

// On success the caller gains one reference; on failure the count is unchanged and a non-null out
// receives null. A requested test failure is used up only when the conditions before it let the
// query through.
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
      // Created on the first request and kept, so repeated queries return the same pointer.
      if (!m_3D) m_3D = new IDirectSound3DBuffer8(this);
      AddRef();
      *out = m_3D;
      return DS_OK;
    case REFIID::IDirectSound3DListener:
      // Only a primary buffer made with DSBCAPS_CTRL3D leads to the listener, whereas the 3-D
      // buffer above needs a secondary one.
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
  // Looping is reported only while playing, because Stop leaves the looping flag set.
  const BufferState& b = *m_State;
  *status = (b.playing ? DSBSTATUS_PLAYING : 0) | (b.playing && b.looping ? DSBSTATUS_LOOPING : 0) |
            (b.lost ? DSBSTATUS_BUFFERLOST : 0);
  return DS_OK;
}

HRESULT IDirectSoundBuffer8::Play(DWORD, DWORD, DWORD flags) {
  Guard guard(*m_Mixer);
  BufferState& b = *m_State;
  // Play on the primary succeeds without changing anything, since the mixer skips primary buffers.
  // A secondary buffer carries on from its stored position, and a repeated Play while it runs only
  // updates looping.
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
  // The write cursor wraps at the buffer's end: with size 1000, play cursor 900 and a lead of 200
  // it is 100. A stopped buffer has no lead.
  if (write) *write = b.playing ? (p + b.Lead()) % b.size : p;
  return DS_OK;
}

HRESULT IDirectSoundBuffer8::SetCurrentPosition(DWORD position) {
  Guard guard(*m_Mixer);
  BufferState& b = *m_State;
  if (b.primary) return DSERR_INVALIDCALL;
  if (position >= b.size) return DSERR_INVALIDPARAM;
  // The position is a frame number in the upper 32 bits with a fraction below. A byte offset
  // inside a block rounds down: with 4-byte blocks, 10 becomes frame 2, fraction 0.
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
  // Zero is replaced before the range check, which would otherwise reject it as below
  // DSBFREQUENCY_MIN.
  if (frequency == 0) frequency = m_State->format.nSamplesPerSec;
  if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
  m_State->frequency = frequency;
  return DS_OK;
}

HRESULT IDirectSoundBuffer8::Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                                  DWORD* bytes2, DWORD flags) {
  if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
  Guard guard(*m_Mixer);
  BufferState& b = *m_State;
  if (b.primary) return DSERR_INVALIDCALL;
  if (b.lost) return DSERR_BUFFERLOST;
  // The write cursor replaces the caller's offset, by the same rule as in GetCurrentPosition.
  if (flags & DSBLOCK_FROMWRITECURSOR) offset = b.playing ? (b.PlayCursor() + b.Lead()) % b.size : b.PlayCursor();
  if (flags & DSBLOCK_ENTIREBUFFER) bytes = b.size;
  if (offset >= b.size || bytes == 0 || bytes > b.size) return DSERR_INVALIDPARAM;
  // A region that runs past the end continues at byte 0. With size 1000, offset 900 and 300 bytes,
  // the first part is 100 bytes and the second 200.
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
  // Only an area that is not in use is resized, so pointers from other outstanding locks stay
  // valid.
  if (area->bytes.size() < bytes) area->bytes.resize(bytes);
  uint8_t* p = area->bytes.data();
  // The area starts with the buffer's current bytes, so what the caller leaves untouched goes back
  // as it was. Both parts lie next to each other in the area, even when they are at opposite ends
  // of the buffer.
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
  // The lock is recognised by its part1 pointer, so the caller must pass back exactly what Lock
  // returned.
  for (auto& a : m_Locks)
    if (a->inUse && a->bytes.data() == part1) area = a.get();
  if (!area) return DSERR_INVALIDPARAM;
  uint8_t* p = area->bytes.data();
  // The first part must end within the buffer and the wrapped part must not run past the locked
  // offset. Writing any of part2 requires bytes1 to be the full first length, since part2 was
  // placed right after it. A failed check leaves the area in use, so Unlock can be called again
  // with correct values.
  if (bytes1 > b.size - area->offset || bytes2 > area->offset || (bytes2 && part2 != p + bytes1) ||
      bytes1 + bytes2 > area->bytes.size())
    return DSERR_INVALIDPARAM;
  // Freed before the lost check: a buffer lost between Lock and Unlock drops the written bytes but
  // still gives its area back.
  area->inUse = false;
  if (b.lost) return DSERR_BUFFERLOST;
  std::memcpy(b.data->data() + area->offset, p, bytes1);
  if (bytes2) std::memcpy(b.data->data(), p + bytes1, bytes2);
  return DS_OK;
}

HRESULT IDirectSoundBuffer8::Restore() {
  Guard guard(*m_Mixer);
  // Only the flag is cleared. The buffer stays stopped and its old contents do not return, so the
  // caller must fill it again before Play.
  m_State->lost = false;
  return DS_OK;
}

// Needs no guard, because the size is set before the buffer object is built and is not changed
// here afterwards.
DWORD IDirectSoundBuffer8::Size() const { return m_State->size; }

// ---------------------------------------------------------------- 3-D

ULONG IDirectSound3DBuffer8::AddRef() { return m_Owner->AddRef(); }
// May delete the owner and with it this object, so nothing here may touch a member after the call.
ULONG IDirectSound3DBuffer8::Release() { return m_Owner->Release(); }
HRESULT IDirectSound3DBuffer8::GetPosition(D3DVECTOR* position) {
  if (!position) return DSERR_INVALIDPARAM;
  Guard guard(*m_Owner->m_Mixer);
  *position = m_Owner->m_State->position3d;
  return DS_OK;
}
HRESULT IDirectSound3DBuffer8::SetPosition(float x, float y, float z, DWORD) {
  Guard guard(*m_Owner->m_Mixer);
  // Takes effect at once; the deferred or immediate argument is ignored, as in the other 3-D
  // setters.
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
  // The listener's values live in the mixer, not in the primary buffer, so all primary buffers of
  // one device share them and they outlast any one of them.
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

