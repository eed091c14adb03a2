#pragma once
// MPEG-1/2 Audio Layer II and III files, decoded by mpg123 into 16-bit
// interleaved PCM, a block at a time in whole frames. The library reads the
// file through cMp3InputAdapter, which goes through cFileInterface.
#include "game/app/audio/audio_decoder.h"

// The byte source handed to the MPEG library.
class cMp3InputAdapter {
 public:
  cMp3InputAdapter(cFileInterface* files, FileHandle file) : m_pFiles(files), m_hFile(file) {}
  // Bytes delivered; 0 at the end of the file (which sets the end flag).
  int Read(void* buffer, int size);
  // Moves by offset from the current position; answers offset, or 0 and the
  // end flag on failure.
  int Seek(int offset);
  bool AtEnd() const { return m_bEnd; }

  cFileInterface* Files() const { return m_pFiles; }
  FileHandle File() const { return m_hFile; }

 private:
  cFileInterface* m_pFiles;
  FileHandle m_hFile;
  bool m_bEnd = false;
};

class cMp3Decoder final : public cAudioDecoder {
 public:
  const char* GetName() override { return "MP3 File Decoder"; }
  bool Open(cAudioDecoderState** state, cFileInterface* files, FileHandle file, int* channels, int* bits,
            int* rate) override;
  bool Decode(cAudioDecoderState** state, cFileInterface* files, FileHandle file, bool* endFlag, void* buffer,
              int* bytes) override;
  bool Close(cAudioDecoderState** state) override;
  float GetLength(cAudioDecoderState**) override { return 0.0f; }
  float GetPosition(cAudioDecoderState**) override { return 0.0f; }
  bool SetPosition(cAudioDecoderState**, float) override { return true; }
  int GetBlockSize() override { return 2304; }
};

// The one MP3 decoder of the program.
cMp3Decoder& Mp3Decoder();
