#pragma once
// Turns a sound file into PCM. A decoder object holds no per-file data:
// everything about one open file lives in a state that Open makes and Close
// frees, kept by the voice that plays the file.
#include "plugins/api/file_interface.h"

// The per-file state; each decoder derives its own.
class cAudioDecoderState {
 public:
  virtual ~cAudioDecoderState() = default;
};

class cAudioDecoder {
 public:
  virtual const char* GetName() = 0;
  // The file is understood: *state is made and the format written. On
  // failure *state is none.
  virtual bool Open(cAudioDecoderState** state, cFileInterface* files, FileHandle file, int* channels,
                    int* bits, int* rate) = 0;
  // On entry *bytes is the buffer's capacity and *endFlag says whether to
  // stop at the end of the file (true) or start over (false). The buffer is
  // cleared and filled from its start; *bytes is set to the bytes produced.
  // On return *endFlag is false when data was produced and stays true when
  // the end was reached while told to stop. False: no more data.
  virtual bool Decode(cAudioDecoderState** state, cFileInterface* files, FileHandle file, bool* endFlag,
                      void* buffer, int* bytes) = 0;
  virtual bool Close(cAudioDecoderState** state) = 0;
  virtual float GetLength(cAudioDecoderState** state) = 0;
  virtual float GetPosition(cAudioDecoderState** state) = 0;
  virtual bool SetPosition(cAudioDecoderState** state, float seconds) = 0;
  // A voice's decode buffer is a multiple of this.
  virtual int GetBlockSize() = 0;

 protected:
  ~cAudioDecoder() = default;
};
