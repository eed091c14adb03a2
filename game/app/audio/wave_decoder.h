#pragma once
// RIFF WAVE files with PCM data: "fmt " must be the first chunk (a body of
// 14, 16 or 18 bytes, tag 1); the samples are the body of the "data" chunk
// that follows it, after any number of other chunks.
#include "game/app/audio/audio_decoder.h"

class cWaveDecoder final : public cAudioDecoder {
 public:
  const char* GetName() override { return "Wave File Decoder"; }
  bool Open(cAudioDecoderState** state, cFileInterface* files, FileHandle file, int* channels, int* bits,
            int* rate) override;
  bool Decode(cAudioDecoderState** state, cFileInterface* files, FileHandle file, bool* endFlag, void* buffer,
              int* bytes) override;
  bool Close(cAudioDecoderState** state) override;
  float GetLength(cAudioDecoderState**) override { return 0.0f; }
  float GetPosition(cAudioDecoderState**) override { return 0.0f; }
  bool SetPosition(cAudioDecoderState**, float) override { return true; }
  int GetBlockSize() override { return 1; }
};

// The one wave decoder of the program.
cWaveDecoder& WaveDecoder();
