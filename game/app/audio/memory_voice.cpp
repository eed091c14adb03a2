#include "game/app/audio/memory_voice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/base/load_phases.h"

namespace {
// The work buffer every voice made on this thread starts decoding in; none
// when it cannot be had.
uint8_t* KeptWorkBuffer() {
  thread_local const std::unique_ptr<uint8_t, void (*)(void*)> kept(
      static_cast<uint8_t*>(std::malloc(cMemoryVoice::kGrowBytes)), std::free);
  return kept.get();
}
}  // namespace

cMemoryVoice::cMemoryVoice(cSoundInterface* sound, cFileInterface* files, cAudioDecoder* decoder, const char* path)
    : cBufferVoice(sound) {
  if (!files || !decoder || !path) return;
  const FileHandle file = files->Open(path, FILE_ACCESS_READ, FILE_OPEN_EXISTING);
  if (!file) return;
  if (load_phases::Recording()) load_phases::FileOpened(path, files->GetSize(file));
  // A file larger than the plug-in can say is not taken at all.
  if (!SoundSizeRefusal(files->GetSize(file), kMaxStreamedSoundBytes).empty()) {
    files->Close(file);
    return;
  }
  cAudioDecoderState* state = nullptr;
  int channels = 0, bits = 0, rate = 0;
  if (decoder->Open(&state, files, file, &channels, &bits, &rate)) {
    // Decoding starts in a work buffer kept for the thread's life, and a
    // sound that fits it is copied out into a block of exactly its size.
    // A work buffer of its own for every voice would be fresh memory that
    // the decoder's clearing of each block faults in page by page, for
    // sounds most of which are a few kilobytes long. A longer piece moves
    // into a block of its own that doubles whenever less than one decode
    // block is free, then is trimmed to the sound: a few moves (large blocks
    // grow in place) instead of one copy per megabyte. A failed allocation
    // keeps what was decoded.
    uint8_t* const kept = KeptWorkBuffer();
    Bytes own(kept ? nullptr : static_cast<uint8_t*>(std::malloc(kGrowBytes)));
    uint8_t* work = kept ? kept : own.get();
    size_t capacity = work ? kGrowBytes : 0;
    size_t total = 0;
    int emptyBlocks = 0;
    while (work) {
      bool stopAtEnd = true;
      int n = kBlockBytes;
      if (!decoder->Decode(&state, files, file, &stopAtEnd, work + total, &n)) break;
      n = std::clamp(n, 0, kBlockBytes);
      total += static_cast<size_t>(n);
      // A decoder that keeps answering nothing without reaching the end
      // would hold the game here for ever.
      emptyBlocks = n == 0 ? emptyBlocks + 1 : 0;
      if (emptyBlocks >= 2) break;
      // Decoded whole into memory: samples beyond what any sound holds are
      // not taken, and nor is the sound.
      if (total > static_cast<size_t>(kMaxMemorySoundBytes)) {
        m_bTooLong = true;
        break;
      }
      if (capacity <= total + kBlockBytes) {
        const size_t grownSize = std::min(capacity * 2, static_cast<size_t>(INT32_MAX));
        auto* grown = static_cast<uint8_t*>(own ? std::realloc(own.get(), grownSize) : std::malloc(grownSize));
        if (!grown) break;
        if (!own) std::memcpy(grown, work, total);
        (void)own.release();
        own.reset(grown);
        work = grown;
        capacity = grownSize;
      }
      if (stopAtEnd) break;
    }
    if (m_bTooLong) total = 0;
    if (total > 0) {
      if (own) {
        if (auto* trimmed = static_cast<uint8_t*>(std::realloc(own.get(), total))) {
          (void)own.release();
          own.reset(trimmed);
        }
      } else if (own.reset(static_cast<uint8_t*>(std::malloc(total))); own) {
        std::memcpy(own.get(), work, total);
      }
      if (own) {
        m_pData = std::move(own);
        m_nSize = static_cast<int>(total);
      }
    }
    if (m_pSound && !m_bTooLong) {
      m_pBuffer = m_pSound->CreateBuffer(false, channels, bits, rate, m_nSize);
      if (m_pBuffer) m_pBuffer->SetStreamSource(this, 0);
    }
  }
  decoder->Close(&state);
  files->Close(file);
}

cMemoryVoice::~cMemoryVoice() { ReleaseBuffer(); }

bool cMemoryVoice::Play(bool loop) {
  if (!m_pBuffer) return false;
  // The read position is left where the feed stands: it always matches the
  // plug-in's write position in the buffer (both move by what GetData hands
  // out), so a sound stopped or retriggered before its second half was
  // written still gets its own second half, and a sound fed whole plays
  // from the buffer.
  if (!m_pBuffer->Play(loop)) return false;
  m_bLoop = loop;
  return true;
}

bool cMemoryVoice::GetData(cSoundBuffer*, int, void** data, int* bytes) {
  if (m_nSize == 0 || !data || !bytes) return false;
  int pos = m_nReadPos;
  if (pos < m_nSize || m_bLoop) {
    pos %= m_nSize;
    const int n = std::clamp(*bytes, 0, m_nSize - pos);
    *data = m_pData.get() + pos;
    *bytes = n;
    m_nReadPos = pos + n;
  } else {
    *data = nullptr;
    *bytes = 0;
  }
  return true;
}
