/*
 * Plays a sound file block by block instead of holding it whole. The constructor opens the file, a
 * decoder state and a sound buffer, then registers the voice as that buffer's stream source; from
 * there GetData decodes each block asked for. If a step fails, the voice stays without a buffer
 * and Play returns false.
 */
#include "game/app/audio/streamed_voice.h"

#include <new>

#include "platform/base/load_phases.h"

cStreamedVoice::cStreamedVoice(cSoundInterface* sound, cFileInterface* files, cAudioDecoder* decoder,
                               const char* path, int decodeBytes)
    : cBufferVoice(sound), m_pDecoder(decoder), m_pFiles(files) {
  if (!files || !decoder || !path) return;
  const int block = decoder->GetBlockSize() > 0 ? decoder->GetBlockSize() : 1;
  // Rounded down to whole decoder blocks: 1000 bytes with blocks of 300 give 900, and less than
  // one block gives 0.
  const int size = decodeBytes > 0 ? decodeBytes / block * block : 0;
  if (size <= 0) return;
  m_pDecode.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!m_pDecode) return;
  m_nDecodeSize = size;
  m_hFile = files->Open(path, FILE_ACCESS_READ, FILE_OPEN_EXISTING);
  if (!m_hFile) return;
  if (load_phases::Recording()) load_phases::FileOpened(path, files->GetSize(m_hFile));
  if (!SoundSizeRefusal(files->GetSize(m_hFile), kMaxStreamedSoundBytes).empty()) return;
  int channels = 0, bits = 0, rate = 0;
  if (!decoder->Open(&m_pState, files, m_hFile, &channels, &bits, &rate)) return;
  if (m_pSound) m_pBuffer = m_pSound->CreateBuffer(false, channels, bits, rate, 0);
  if (!m_pBuffer) {
    decoder->Close(&m_pState);
    return;
  }
  m_pBuffer->SetStreamSource(this, 0);
}

cStreamedVoice::~cStreamedVoice() {
  // The buffer goes first, since its requests reach GetData, which uses the state and file closed
  // below.
  ReleaseBuffer();
  if (m_pState) m_pDecoder->Close(&m_pState);
  if (m_hFile) m_pFiles->Close(m_hFile);
}

bool cStreamedVoice::Play(bool loop) {
  // The ring always loops; whether the sound ends is decided in GetData.
  if (!m_pBuffer || !m_pBuffer->Play(true)) return false;
  m_nEndCountdown = 0;
  m_bLoop = loop;
  return true;
}

float cStreamedVoice::GetLength(cSoundBuffer*, int) {
  return m_pState ? m_pDecoder->GetLength(&m_pState) : 0.0f;
}

bool cStreamedVoice::SetPosition(cSoundBuffer*, int, float seconds) {
  return m_pState && m_pDecoder->SetPosition(&m_pState, seconds);
}

float cStreamedVoice::GetPositionOffset(cSoundBuffer*, int) {
  return m_pState ? m_pDecoder->GetPosition(&m_pState) : 0.0f;
}

bool cStreamedVoice::GetData(cSoundBuffer*, int, void** data, int* bytes) {
  if (!m_hFile || !m_pState || !data || !bytes) return false;
  if (m_nEndCountdown == 0) {
    *bytes = m_nDecodeSize;
    bool stopAtEnd = !m_bLoop;
    if (!m_pDecoder->Decode(&m_pState, m_pFiles, m_hFile, &stopAtEnd, m_pDecode.get(), bytes)) {
      m_nEndCountdown = 1;
      return false;
    }
    *data = m_pDecode.get();
    // The wave decoder clears the flag whenever it delivers samples, so a flag still set means the
    // end was reached.
    if (stopAtEnd) m_nEndCountdown = 1;
    return true;
  }
  *bytes = m_nDecodeSize;
  if (--m_nEndCountdown == 0) {
    // The sound has run out: stop, and make the file and decoder ready to
    // play it again from the start.
    if (m_pBuffer) m_pBuffer->Rewind();
    // Open reads the header from the current position, so the seek comes first; Close frees the
    // old state before Open overwrites the pointer.
    m_pFiles->Seek(m_hFile, FILE_SEEK_BEGIN, 0);
    m_pDecoder->Close(&m_pState);
    int channels = 0, bits = 0, rate = 0;
    m_pDecoder->Open(&m_pState, m_pFiles, m_hFile, &channels, &bits, &rate);
  }
  return false;
}
