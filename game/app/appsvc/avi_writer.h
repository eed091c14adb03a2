#pragma once
// cAviWriter: records 24-bit frames into an AVI video file. Frames are stored
// uncompressed (DIB rows, bottom-up, blue-green-red, each row padded to four
// bytes as the bitmap header requires), which every common player opens. The
// compress option is accepted and has no effect: there is no video codec on
// this platform.
//
// The file is a RIFF "AVI " form: a header list (main header, one 'vids'
// stream with scale 1 and rate = frames per second, a 40-byte bitmap header),
// the 'movi' list of "00db" frame chunks and an "idx1" index whose offsets
// count from the 'movi' tag. Frame counts and sizes are filled in when the
// writer is destroyed; a file stays below 2 GiB, and a frame that would not
// fit is refused.
#include <cstdint>
#include <cstdio>
#include <vector>

class cAviWriter {
 public:
  // A writer with width or height below 1 (or above 32767), frame rate or
  // key-frame interval below 1, or a file that cannot be created stays closed.
  cAviWriter(const char* path, int frameRate, int width, int height, bool compress, int keyFrameInterval);
  ~cAviWriter();
  cAviWriter(const cAviWriter&) = delete;
  cAviWriter& operator=(const cAviWriter&) = delete;

  bool IsOpen() const { return m_pFile != nullptr; }

  // One frame of width x height x 3 bytes, rows bottom-up, each pixel blue,
  // green, red, rows not padded. A key frame when the frame number is a
  // multiple of the key-frame interval. False when closed or when writing
  // failed (the frame is then not counted).
  bool WriteFrame(const void* pixels);

  int GetFrameCount() const { return m_iFrameCounter; }

  static constexpr uint32_t kKeyFrameFlag = 0x10;  // index flag of a key frame
  static constexpr uint64_t kMaxFileBytes = 0x7FFFFFFFu;

 private:
  struct IndexEntry {
    uint32_t flags;
    uint32_t offset;  // from the 'movi' tag
  };
  void Finish();

  std::FILE* m_pFile = nullptr;
  int m_iFrameRate = 0;
  int m_iWidth = 0;
  int m_iHeight = 0;
  int m_iFrameCounter = 0;
  int m_iKeyFrameInterval = 0;
  uint32_t m_uRowBytes = 0;    // padded to four bytes
  uint32_t m_uFrameBytes = 0;  // m_uRowBytes x height
  uint64_t m_uEnd = 0;         // end of the frame data written so far
  std::vector<IndexEntry> m_Index;
};
