#pragma once
// The sprite definition file (<name>.def), little-endian:
//   u32 n, the texture name length (0..259); n bytes of texture name (no
//   terminator, no extension, relative to the .def folder); u32 c, the frame
//   count; c frames of eight int32: width, height, srcX, srcY, srcWidth,
//   srcHeight, offsetX, offsetY. Bytes after the last frame are ignored.
#include <cstddef>
#include <cstdint>
#include <vector>

struct cSpriteFrame {
  std::int32_t width = 0, height = 0;
  std::int32_t srcX = 0, srcY = 0, srcWidth = 0, srcHeight = 0;
  std::int32_t offsetX = 0, offsetY = 0;
};

class cSpriteDef {
 public:
  static constexpr std::uint32_t kMaxNameLength = 259;

  bool Load(const char* path);
  void LoadFrom(const char* path, bool& ok) {
    Release();
    ok = Load(path);
  }
  // The same rules over bytes in memory.
  bool Parse(const std::uint8_t* data, std::size_t size);
  void Release();

  const char* GetTextureName() const { return m_szTexture; }
  int GetFrameCount() const { return static_cast<int>(m_Frames.size()); }
  // Each answers -1 for an index outside the table.
  int GetWidth(int i) const { return Valid(i) ? m_Frames[i].width : -1; }
  int GetHeight(int i) const { return Valid(i) ? m_Frames[i].height : -1; }
  int GetSrcX(int i) const { return Valid(i) ? m_Frames[i].srcX : -1; }
  int GetSrcY(int i) const { return Valid(i) ? m_Frames[i].srcY : -1; }
  int GetSrcWidth(int i) const { return Valid(i) ? m_Frames[i].srcWidth : -1; }
  int GetSrcHeight(int i) const { return Valid(i) ? m_Frames[i].srcHeight : -1; }
  int GetOffsetX(int i) const { return Valid(i) ? m_Frames[i].offsetX : -1; }
  int GetOffsetY(int i) const { return Valid(i) ? m_Frames[i].offsetY : -1; }
  const cSpriteFrame* GetFrame(int i) const { return Valid(i) ? &m_Frames[i] : nullptr; }
  cSpriteFrame* GetFrame(int i) { return Valid(i) ? &m_Frames[i] : nullptr; }

 private:
  bool Valid(int i) const { return i >= 0 && i < GetFrameCount(); }
  char m_szTexture[260] = {};
  std::vector<cSpriteFrame> m_Frames;
};
