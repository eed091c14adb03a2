#pragma once
// A voice that keeps its file open and decodes one block whenever the
// plug-in asks, into a 1 MB ring buffer that always loops; the end of a
// sound that does not loop is decided when the data runs out.
#include <atomic>
#include <cstdint>
#include <memory>

#include "game/app/audio/audio_decoder.h"
#include "game/app/audio/buffer_voice.h"

class cStreamedVoice final : public cBufferVoice {
 public:
  cStreamedVoice(cSoundInterface* sound, cFileInterface* files, cAudioDecoder* decoder, const char* path,
                 int decodeBytes);
  ~cStreamedVoice() override;

  bool Play(bool loop) override;

  float GetLength(cSoundBuffer*, int) override;
  bool SetPosition(cSoundBuffer*, int, float seconds) override;
  float GetPositionOffset(cSoundBuffer*, int) override;
  bool GetData(cSoundBuffer* buffer, int user, void** data, int* bytes) override;

  int DecodeSize() const { return m_nDecodeSize; }

 private:
  std::atomic<int> m_nEndCountdown{0};
  cAudioDecoderState* m_pState = nullptr;
  std::unique_ptr<uint8_t[]> m_pDecode;
  int m_nDecodeSize = 0;
  cAudioDecoder* m_pDecoder;
  cFileInterface* m_pFiles;
  FileHandle m_hFile = 0;
};
