#include "game/gui/sprite_def.h"

#include <fstream>
#include <iterator>
#include <new>

#include "platform/base/byte_io.h"
#include "platform/win32/path_resolve.h"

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
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Parse(bytes.data(), bytes.size());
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
    for (std::int32_t* field : {&fr.width, &fr.height, &fr.srcX, &fr.srcY, &fr.srcWidth, &fr.srcHeight,
                                &fr.offsetX, &fr.offsetY})
      in.I32(*field);
  }
  return true;
}
