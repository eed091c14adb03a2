// Texture and image loads from arbitrary bytes: the RGBA decode that
// textures and hit-mask bitmaps go through, and the heightmap and colour-map
// reads of terrain images (grey and colour files, the raw 32-bit form). No
// read outside the input, no allocation beyond the images' limits, and what
// loads has the size it claims; a refusal says why. The image library is
// compiled into the engine, so its decoders are fuzzed with the rest.
// Seeds: fuzz/seeds/engine_texture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/engine/file_stream.h"
#include "platform/engine/image.h"
#include "tests/support/memory_streams.h"

namespace {
// Every name opens the input.
class OneFile final : public IVFileStreamManager {
 public:
  explicit OneFile(std::vector<std::uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
  IVFileInStream* Open(const char*) override { return new test_streams::MemoryIn<std::vector<std::uint8_t>>(m_Bytes); }
  IVFileOutStream* Create(const char*) override { return nullptr; }

 private:
  std::vector<std::uint8_t> m_Bytes;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  std::string why;
  if (LoadRgbaBytes(data, size, &w, &h, &rgba, &why)) {
    if (w <= 0 || h <= 0 || w > Image_cl::kMaxSide || h > Image_cl::kMaxSide) std::abort();
    if (rgba.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) std::abort();
  } else if (why.empty() || !rgba.empty()) {
    std::abort();  // a refusal says what was wrong and fills nothing
  }

  OneFile files(std::vector<std::uint8_t>(data, data + size));
  Image_cl image;
  if (image.Load("fuzz", &files) == 0) {
    for (int i = 0; i < image.GetHeightMapCount() + image.GetColorMapCount(); ++i) {
      const Image_cl::Map* map =
          i < image.GetHeightMapCount() ? image.GetHeightMap(i) : image.GetColorMap(i - image.GetHeightMapCount());
      const std::size_t values = static_cast<std::size_t>(map->GetWidth()) * static_cast<std::size_t>(map->GetHeight());
      if (map->GetDataSize() != values * static_cast<std::size_t>(map->GetBytesPerValue())) std::abort();
    }
  } else if (image.GetWidth() || image.HasHeightMap() || image.HasColorMap()) {
    std::abort();  // a failed load leaves the image empty
  }
  return 0;
}
