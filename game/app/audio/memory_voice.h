#pragma once
// A voice that decodes its whole file when it is made and hands the plug-in
// slices of that memory. Its buffer is exactly as long as the sound, so once
// both halves are in, replays and loops play from the buffer itself.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "game/app/audio/audio_decoder.h"
#include "game/app/audio/buffer_voice.h"

class cMemoryVoice final : public cBufferVoice {
 public:
  // Never fails: a voice whose file cannot be opened, decoded or given a
  // buffer has no buffer, plays nothing and answers false or 0.
  cMemoryVoice(cSoundInterface* sound, cFileInterface* files, cAudioDecoder* decoder, const char* path);
  ~cMemoryVoice() override;

  bool Play(bool loop) override;

  float GetLength(cSoundBuffer*, int) override { return 0.0f; }
  bool SetPosition(cSoundBuffer*, int, float) override { return false; }
  float GetPositionOffset(cSoundBuffer*, int) override { return 0.0f; }
  bool GetData(cSoundBuffer* buffer, int user, void** data, int* bytes) override;

  int DataSize() const { return m_nSize; }
  // The file's samples are more than kMaxMemorySoundBytes: the voice holds
  // none of them.
  bool TooLong() const { return m_bTooLong; }

  static constexpr int kBlockBytes = 0x80000;  // decoded per call
  static constexpr int kGrowBytes = 0x100000;  // work buffer start; it doubles from there

 private:
  struct FreeBytes {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  using Bytes = std::unique_ptr<uint8_t, FreeBytes>;

  Bytes m_pData;
  std::atomic<int> m_nReadPos{0};
  int m_nSize = 0;
  bool m_bTooLong = false;
};
