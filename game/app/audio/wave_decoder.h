#pragma once
// RIFF WAVE files with PCM data: "fmt " must be the first chunk (a body of
// 14, 16 or 18 bytes, tag 1); the samples are the body of the "data" chunk
// that follows it, after any number of other chunks.
#include <cstdint>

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

// True when the state is the wave decoder's and the data chunk it came to
// claims more bytes than the file holds (a file cut short: what is there
// plays); *claimed and *held then say how many (0 and 0 when the file
// ended before its size said it would).
bool WaveCutShort(const cAudioDecoderState* state, uint32_t* claimed, uint32_t* held);
