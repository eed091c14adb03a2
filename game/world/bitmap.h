#pragma once
// cBitmap: the game's own small raster image (RGB or RGBA), kept as a cluster
// colour map. Stored behind a six-byte header, either raw or as a run-length
// code over 32-bit words, inside archives (cache files) and chunk files
// (the terrain file). A compressed map read from a chunk file keeps its runs
// and is decoded on the first ask for its pixels: a map nobody draws or edits
// costs no more than its code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/color.h"

class VArchive;
class VChunkFile;
class VisBitmap_cl;

class cBitmap {
 public:
  static constexpr int kMaxSize = 2048;
  static constexpr int kHeaderBytes = 6;

  cBitmap() = default;
  cBitmap(const cBitmap&) = delete;
  cBitmap& operator=(const cBitmap&) = delete;
  ~cBitmap();

  // Frees the pixels and takes the new header; whether it is valid. Allocates
  // nothing.
  bool Create(int width, int height, int bytesPerPixel);
  // Pixel memory for the header's size (zero-filled), unless there is some
  // already (runs still to decode are decoded) or the size is 0.
  void Allocate();
  void Free();

  // The one size a load may accept, for a user that knows it: a stored
  // header of any other size is refused before memory is asked for it.
  // bytesPerPixel 0 takes RGB and RGBA alike.
  struct Shape {
    int width, height, bytesPerPixel;
  };

  // Load or save by the direction of the archive; a failure's text goes to
  // error. Saving always compresses. With required, a load refuses other
  // sizes.
  bool SerializeArchive(VArchive& ar, std::string& error, const Shape* required = nullptr);
  // Load or save by the direction of the chunk file; compress is what a save
  // writes, a load takes the stored flag. Errors go to VChunkFile::SetError.
  // A load checks every run against the bitmap's size and the chunk, so a
  // broken map fails here; valid runs are kept and decoded on first use.
  // With required, a load refuses other sizes.
  bool SerializeChunk(VChunkFile& file, bool compress, const Shape* required = nullptr);

  // Every pixel set to the colour (alpha too with 4 bytes per pixel); false
  // without pixel memory.
  bool Fill(const VColorRef& color);
  // The texel at (x, y), clamped to the nearest edge; alpha 255 for RGB.
  VColorRef LookupTexel(int x, int y) const;

  // Painting an engine bitmap into this one. Each covered pixel is blended
  // with the source texel by mode (1 add, 2 subtract, 3 alpha blend, 4
  // modulate then blend, others scale), strength and a channel mask (1 red,
  // 2 green, 4 blue, 8 alpha); results are clamped to 0..255.
  // Blit places the source's top left corner at (x, y), clipped to this
  // bitmap; false when nothing would be covered.
  bool Blit(const VisBitmap_cl* source, int x, int y, float strength, int mode, int channelMask);
  // BlitScaled stretches the source over the rectangle given in fractions
  // of this bitmap (left, top to right, bottom).
  bool BlitScaled(const VisBitmap_cl* source, float left, float top, float right, float bottom, float strength,
                  int mode, int channelMask);

  int GetWidth() const { return m_iWidth; }
  int GetHeight() const { return m_iHeight; }
  int GetBytesPerPixel() const { return m_iBytesPerPixel; }
  // The pixels (decoded now if they are still runs); null without any.
  std::uint8_t* GetData() {
    DecodePending();
    return m_pBitmapData;
  }
  const std::uint8_t* GetData() const {
    DecodePending();
    return m_pBitmapData;
  }
  // Whether there are pixels, decoded or not, without decoding them.
  bool HasPixels() const { return m_pBitmapData || !m_PendingRuns.empty(); }
  // Whether the pixels are still runs waiting for their first reader.
  bool IsDecodePending() const { return !m_PendingRuns.empty(); }
  std::size_t GetDataSize() const;
  bool IsHeaderValid() const;

  // The run-length code of `words` 32-bit words at data: for each run an
  // int32 code, then the repeated word (code > 0) or -code literal words,
  // all little-endian. Exposed so the code's shape can be checked.
  static std::vector<std::uint8_t> EncodeWords(const std::uint8_t* data, std::size_t words);

 private:
  // Pixel memory as Allocate, left as it comes: for a reader that writes
  // every byte.
  void AllocateUncleared();
  // Turns runs kept from a file into pixels; they were checked at load.
  void DecodePending() const;
  void HeaderBytes(std::uint8_t out[kHeaderBytes]) const;
  void SetHeader(const std::uint8_t in[kHeaderBytes]);
  // Why the header read does not fit required; null when it does or when
  // nothing is required.
  std::string MisfitOf(const Shape* required) const;
  void BlendPixel(std::uint8_t* d, const VColorRef& source, float strength, int mode, int channelMask) const;

  // Stored as int16, int16, uint8, uint8; kept wider here so an invalid
  // request is seen as such rather than wrapped into a valid one.
  int m_iWidth = 0;
  int m_iHeight = 0;
  int m_iBytesPerPixel = 0;
  std::uint8_t m_iReserved = 0;
  // Decoding on first use fills these from readers that only look.
  mutable std::uint8_t* m_pBitmapData = nullptr;
  // The runs (and tail bytes) of a map read from a chunk file, not yet
  // decoded; empty otherwise.
  mutable std::vector<std::uint8_t> m_PendingRuns;
};
