#include "game/gui/sprite_def.h"

#include <fstream>
#include <new>

#include "platform/win32/path_resolve.h"

namespace {
std::uint32_t ReadU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
}  // namespace

void cSpriteDef::Release() {
  m_szTexture[0] = 0;
  m_Frames.clear();
  m_Frames.shrink_to_fit();
}

bool cSpriteDef::Load(const char* path) {
  Release();
  if (!path || !*path) return false;
  std::ifstream in(path_resolve::Resolve(path), std::ios::binary);
  if (!in) return false;
  // Only the bytes the layout names are read: a file padded with junk costs
  // no more than its frames. The frame table grows as its bytes arrive, so a
  // count beyond the file allocates no more than the file holds.
  std::vector<std::uint8_t> bytes;
  auto readMore = [&](std::size_t count) {
    const std::size_t at = bytes.size();
    bytes.resize(at + count);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(count)));
  };
  if (!readMore(4)) return false;
  const std::uint32_t n = ReadU32(bytes.data());
  if (n > kMaxNameLength || !readMore(std::size_t{n} + 4)) return false;
  std::uint32_t left = ReadU32(bytes.data() + 4 + n);
  constexpr std::uint32_t kFramesPerRead = 1024;
  while (left > 0) {
    const std::uint32_t frames = left < kFramesPerRead ? left : kFramesPerRead;
    if (!readMore(std::size_t{frames} * 32)) return false;
    left -= frames;
  }
  return Parse(bytes.data(), bytes.size());
}

bool cSpriteDef::Parse(const std::uint8_t* data, std::size_t size) {
  Release();
  if (!data && size) return false;
  std::size_t pos = 0;
  if (size - pos < 4) return false;
  std::uint32_t n = ReadU32(data + pos);
  pos += 4;
  if (n > kMaxNameLength || size - pos < n) return false;
  for (std::uint32_t i = 0; i < n; ++i) m_szTexture[i] = static_cast<char>(data[pos + i]);
  m_szTexture[n] = 0;
  pos += n;
  if (size - pos < 4) {
    Release();
    return false;
  }
  std::uint32_t count = ReadU32(data + pos);
  pos += 4;
  // A frame table larger than what is left of the file cannot be read whole;
  // refuse it before allocating anything.
  if (count > (size - pos) / 32) {
    Release();
    return false;
  }
  m_Frames.resize(count);
  for (std::uint32_t f = 0; f < count; ++f, pos += 32) {
    const std::uint8_t* p = data + pos;
    cSpriteFrame& fr = m_Frames[f];
    fr.width = static_cast<std::int32_t>(ReadU32(p + 0));
    fr.height = static_cast<std::int32_t>(ReadU32(p + 4));
    fr.srcX = static_cast<std::int32_t>(ReadU32(p + 8));
    fr.srcY = static_cast<std::int32_t>(ReadU32(p + 12));
    fr.srcWidth = static_cast<std::int32_t>(ReadU32(p + 16));
    fr.srcHeight = static_cast<std::int32_t>(ReadU32(p + 20));
    fr.offsetX = static_cast<std::int32_t>(ReadU32(p + 24));
    fr.offsetY = static_cast<std::int32_t>(ReadU32(p + 28));
  }
  return true;
}
