/*
 * Forwards a voice's controls to its one plug-in buffer; with no buffer they fail or answer 0. A
 * derived voice puts the buffer into m_pBuffer, and ReleaseBuffer detaches and destroys it. The
 * wanted volume and the mute flag are kept here, so a mute does not lose the volume.
 */
#include "game/app/audio/buffer_voice.h"

#include "platform/base/whole_file.h"

std::string SoundSizeRefusal(int size, int64_t limit) {
  whole_file::Result judged = whole_file::Judge(size, limit);
  // Any negative size is turned into a too-large refusal, whatever Judge made of it.
  if (size < 0) {
    judged.outcome = whole_file::Outcome::kTooLarge;
    judged.size = -1;
  }
  return judged.Reason();
}

cBufferVoice::~cBufferVoice() { ReleaseBuffer(); }

// Detached first, so the buffer has no source to ask while it is destroyed. The cleared pointer
// lets the destructors of a derived voice and of this class both call it.
void cBufferVoice::ReleaseBuffer() {
  if (!m_pBuffer) return;
  m_pBuffer->SetStreamSource(nullptr, 0);
  if (m_pSound) m_pSound->DestroyBuffer(m_pBuffer);
  m_pBuffer = nullptr;
}

// Acts only on a change of state; resuming plays with the loop flag in m_bLoop.
bool cBufferVoice::SetPause(bool pause) {
  if (!m_pBuffer) return false;
  const bool playing = m_pBuffer->IsPlaying();
  if (pause && playing) return m_pBuffer->Stop();
  if (!pause && !playing) return m_pBuffer->Play(m_bLoop);
  return true;
}

bool cBufferVoice::Stop() { return m_pBuffer && m_pBuffer->Rewind(); }

bool cBufferVoice::IsPlaying() { return m_pBuffer && m_pBuffer->IsPlaying(); }

bool cBufferVoice::SetVolume(float volume) {
  if (!m_pBuffer) return false;
  // Muted, the volume is kept for the unmute and the buffer stays silent.
  m_fVolume = volume;
  return m_pBuffer->SetVolume(m_bMuted ? 0.0f : volume);
}

float cBufferVoice::GetVolume() { return m_pBuffer ? m_pBuffer->GetVolume() : 0.0f; }

bool cBufferVoice::ChangeVolume(float delta) { return m_pBuffer && m_pBuffer->ChangeVolume(delta); }

bool cBufferVoice::SetPan(float pan) { return m_pBuffer && m_pBuffer->SetPan(pan); }

float cBufferVoice::GetPan() { return m_pBuffer ? m_pBuffer->GetPan() : 0.0f; }

bool cBufferVoice::ChangePan(float delta) { return m_pBuffer && m_pBuffer->ChangePan(delta); }

bool cBufferVoice::SetFrequency(int hz) { return m_pBuffer && m_pBuffer->SetFrequency(hz); }

int cBufferVoice::GetFrequency() { return m_pBuffer ? m_pBuffer->GetFrequency() : 0; }

bool cBufferVoice::ChangeFrequency(int delta) { return m_pBuffer && m_pBuffer->ChangeFrequency(delta); }

// The flag changes even without a buffer.
void cBufferVoice::SetMute(bool mute) {
  if (mute == m_bMuted) return;
  m_bMuted = mute;
  if (m_pBuffer) m_pBuffer->SetVolume(mute ? 0.0f : m_fVolume);
}

bool cBufferVoice::GetReservedData(cSoundBuffer*, int, void** data, int* bytes) {
  if (data) *data = nullptr;
  if (bytes) *bytes = 0;
  return true;
}
