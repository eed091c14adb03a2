#include "game/app/appsvc/avi_writer.h"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/base/byte_io.h"
#include "platform/win32/path_resolve.h"

namespace {

// File offsets of the fields filled in when the writer finishes.
constexpr long kRiffSizeAt = 4;
constexpr long kTotalFramesAt = 48;   // main header, dwTotalFrames
constexpr long kStreamLengthAt = 140; // stream header, dwLength
constexpr long kMoviSizeAt = 216;
constexpr uint32_t kMoviTagAt = 220;
constexpr uint32_t kHeaderBytes = 224;  // up to the first frame chunk

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kBiRgb = 0;

// The chunk tags and header fields, little-endian.
class ByteWriter : public byte_io::ByteWriter {
 public:
  void Tag(const char (&tag)[5]) { Text(std::string_view(tag, 4)); }
};

bool WriteAll(std::FILE* f, const void* data, size_t size) { return std::fwrite(data, 1, size, f) == size; }

bool PatchU32(std::FILE* f, long at, uint32_t value) {
  uint8_t b[4];
  byte_io::StoreU32(b, value);
  return std::fseek(f, at, SEEK_SET) == 0 && WriteAll(f, b, 4);
}

}  // namespace

cAviWriter::cAviWriter(const char* path, int frameRate, int width, int height, bool /*compress*/,
                       int keyFrameInterval) {
  if (!path || width <= 0 || height <= 0 || width > 32767 || height > 32767 || frameRate < 1 ||
      keyFrameInterval < 1)
    return;
  const uint64_t rowBytes = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3};
  const uint64_t frameBytes = rowBytes * static_cast<uint64_t>(height);
  if (kHeaderBytes + 8 + frameBytes + 8 + 16 > kMaxFileBytes) return;  // not even one frame fits

  m_iFrameRate = frameRate;
  m_iWidth = width;
  m_iHeight = height;
  m_iKeyFrameInterval = keyFrameInterval;
  m_uRowBytes = static_cast<uint32_t>(rowBytes);
  m_uFrameBytes = static_cast<uint32_t>(frameBytes);
  const uint64_t bytesPerSecond = frameBytes * static_cast<uint64_t>(frameRate);

  ByteWriter h;
  h.Tag("RIFF");
  h.U32(0);  // filled in at the end
  h.Tag("AVI ");
  h.Tag("LIST");
  h.U32(192);
  h.Tag("hdrl");
  h.Tag("avih");
  h.U32(56);
  h.U32(static_cast<uint32_t>((1000000 + frameRate / 2) / frameRate));  // microseconds per frame
  h.U32(bytesPerSecond > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytesPerSecond));
  h.U32(0);              // padding granularity
  h.U32(kAvifHasIndex);  // flags
  h.U32(0);              // total frames, filled in at the end
  h.U32(0);              // initial frames
  h.U32(1);              // streams
  h.U32(m_uFrameBytes);  // suggested buffer size
  h.U32(static_cast<uint32_t>(width));
  h.U32(static_cast<uint32_t>(height));
  for (int i = 0; i < 4; ++i) h.U32(0);  // reserved
  h.Tag("LIST");
  h.U32(116);
  h.Tag("strl");
  h.Tag("strh");
  h.U32(56);
  h.Tag("vids");
  h.U32(0);  // no handler
  h.U32(0);  // flags
  h.U16(0);  // priority
  h.U16(0);  // language
  h.U32(0);  // initial frames
  h.U32(1);  // scale
  h.U32(static_cast<uint32_t>(frameRate));  // rate
  h.U32(0);  // start
  h.U32(0);  // length, filled in at the end
  h.U32(m_uFrameBytes);  // suggested buffer size
  h.U32(0);  // quality
  h.U32(0);  // sample size
  h.U16(0);  // frame rectangle: left, top, right, bottom
  h.U16(0);
  h.U16(static_cast<uint16_t>(width));
  h.U16(static_cast<uint16_t>(height));
  h.Tag("strf");
  h.U32(40);
  h.U32(40);  // bitmap header size
  h.U32(static_cast<uint32_t>(width));
  h.U32(static_cast<uint32_t>(height));  // positive: rows bottom-up
  h.U16(1);   // planes
  h.U16(24);  // bits per pixel
  h.U32(kBiRgb);
  h.U32(m_uFrameBytes);  // image size
  h.U32(0);
  h.U32(0);
  h.U32(0);
  h.U32(0);
  h.Tag("LIST");
  h.U32(0);  // filled in at the end
  h.Tag("movi");
  static_assert(kHeaderBytes == 224);
  if (h.Written().size() != kHeaderBytes) return;

  std::string resolved = path_resolve::Resolve(path);
  std::FILE* file = std::fopen(resolved.c_str(), "wb");
  if (!file) return;
  if (!WriteAll(file, h.Written().data(), h.Written().size())) {
    std::fclose(file);
    return;
  }
  m_pFile = file;
  m_uEnd = kHeaderBytes;
}

cAviWriter::~cAviWriter() { Finish(); }

bool cAviWriter::WriteFrame(const void* pixels) {
  if (!m_pFile || !pixels) return false;
  const uint64_t chunkBytes = 8 + uint64_t{m_uFrameBytes};
  const uint64_t indexBytes = 8 + 16 * (uint64_t{m_Index.size()} + 1);
  if (m_uEnd + chunkBytes + indexBytes > kMaxFileBytes) return false;

  const bool key = m_iFrameCounter % m_iKeyFrameInterval == 0;
  const uint8_t header[8] = {'0', '0', 'd', 'b',
                             static_cast<uint8_t>(m_uFrameBytes), static_cast<uint8_t>(m_uFrameBytes >> 8),
                             static_cast<uint8_t>(m_uFrameBytes >> 16), static_cast<uint8_t>(m_uFrameBytes >> 24)};
  const size_t rowPixelsBytes = static_cast<size_t>(m_iWidth) * 3;
  bool ok = std::fseek(m_pFile, static_cast<long>(m_uEnd), SEEK_SET) == 0 && WriteAll(m_pFile, header, 8);
  if (ok && rowPixelsBytes == m_uRowBytes) {
    ok = WriteAll(m_pFile, pixels, m_uFrameBytes);
  } else {
    static const uint8_t kPad[3] = {0, 0, 0};
    const uint8_t* row = static_cast<const uint8_t*>(pixels);
    for (int y = 0; ok && y < m_iHeight; ++y, row += rowPixelsBytes)
      ok = WriteAll(m_pFile, row, rowPixelsBytes) && WriteAll(m_pFile, kPad, m_uRowBytes - rowPixelsBytes);
  }
  if (!ok) return false;  // the next frame or the index goes over the partial chunk
  m_Index.push_back({key ? kKeyFrameFlag : 0u, static_cast<uint32_t>(m_uEnd - kMoviTagAt)});
  m_uEnd += chunkBytes;
  ++m_iFrameCounter;
  return true;
}

void cAviWriter::Finish() {
  if (!m_pFile) return;
  ByteWriter index;
  index.Tag("idx1");
  index.U32(static_cast<uint32_t>(16 * m_Index.size()));
  for (const IndexEntry& e : m_Index) {
    index.Tag("00db");
    index.U32(e.flags);
    index.U32(e.offset);
    index.U32(m_uFrameBytes);
  }
  const uint64_t fileBytes = m_uEnd + index.Written().size();
  const uint32_t frames = static_cast<uint32_t>(m_iFrameCounter);
  if (std::fseek(m_pFile, static_cast<long>(m_uEnd), SEEK_SET) == 0 &&
      WriteAll(m_pFile, index.Written().data(), index.Written().size())) {
    PatchU32(m_pFile, kRiffSizeAt, static_cast<uint32_t>(fileBytes - 8));
    PatchU32(m_pFile, kTotalFramesAt, frames);
    PatchU32(m_pFile, kStreamLengthAt, frames);
    PatchU32(m_pFile, kMoviSizeAt, static_cast<uint32_t>(m_uEnd - kMoviTagAt));
  }
  std::fclose(m_pFile);
  m_pFile = nullptr;
  m_Index.clear();
}
