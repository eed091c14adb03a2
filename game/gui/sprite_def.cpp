#include "game/gui/sprite_def.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/base/byte_io.h"
#include "platform/engine/file_stream.h"

void cSpriteDef::Release() {
  m_szTexture[0] = 0;
  m_Frames.clear();
  m_Frames.shrink_to_fit();
}

bool cSpriteDef::Load(const char* path) {
  Release();
  if (!path || !*path) return false;
  // Through the engine's lookup, which holds the name inside the install
  // and data folders and repairs its case.
  IVFileInStream* in = VBase_GetFileStreamManager()->Open(path);
  if (!in) return false;
  // The layout is taken in the fewest reads the file allows: the HUD reads
  // the same few .def files hundreds of times while it is built, and every
  // read is a call into the system. Beyond what the layout names at least a
  // chunk (or the rest of a smaller file) is read ahead, so a file padded
  // with junk costs at most one chunk more than its frames. The frame table
  // grows as its bytes arrive, so a count beyond the file allocates no more
  // than the file holds.
  constexpr std::size_t kReadAhead = 4096;
  const std::int64_t fileSize = in->GetSize();
  std::vector<std::uint8_t> bytes;
  std::size_t used = 0;  // what the layout has named so far; bytes may hold more
  auto take = [&](std::size_t count) {
    used += count;
    if (bytes.size() >= used) return true;
    const std::size_t at = bytes.size();
    std::size_t want = used - at;
    if (fileSize > 0 && static_cast<std::uint64_t>(fileSize) > at)
      want = std::max(want, std::min<std::size_t>(kReadAhead, static_cast<std::size_t>(fileSize) - at));
    bytes.resize(at + want);
    bytes.resize(at + in->Read(bytes.data() + at, want));
    return bytes.size() >= used;
  };
  const bool read = [&] {
    if (!take(4)) return false;
    const std::uint32_t n = byte_io::LoadU32(bytes.data());
    if (n > kMaxNameLength || !take(std::size_t{n} + 4)) return false;
    std::uint32_t left = byte_io::LoadU32(bytes.data() + 4 + n);
    constexpr std::uint32_t kFramesPerRead = 1024;
    while (left > 0) {
      const std::uint32_t frames = left < kFramesPerRead ? left : kFramesPerRead;
      if (!take(std::size_t{frames} * 32)) return false;
      left -= frames;
    }
    return true;
  }();
  in->Close();
  return read && Parse(bytes.data(), used);
}

bool cSpriteDef::Parse(const std::uint8_t* data, std::size_t size) {
  Release();
  if (!data && size) return false;
  byte_io::ByteReader in(data, size);
  std::uint32_t n = 0;
  if (!in.U32(n) || n > kMaxNameLength || in.Remaining() < n) return false;
  in.Bytes(m_szTexture, n);
  m_szTexture[n] = 0;
  std::uint32_t count = 0;
  if (!in.U32(count)) {
    Release();
    return false;
  }
  // A frame table larger than what is left of the file cannot be read whole;
  // refuse it before allocating anything.
  if (count > in.Remaining() / 32) {
    Release();
    return false;
  }
  m_Frames.resize(count);
  for (cSpriteFrame& fr : m_Frames) {
    for (std::int32_t* field :
         {&fr.width, &fr.height, &fr.srcX, &fr.srcY, &fr.srcWidth, &fr.srcHeight, &fr.offsetX, &fr.offsetY})
      in.I32(*field);
  }
  return true;
}
