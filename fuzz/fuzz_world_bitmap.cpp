// The game's bitmaps from arbitrary bytes, in both stored forms: the archive
// form straight from the input, the chunk form wrapped in one chunk. No read
// or write outside the input and the pixel buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/world/bitmap.h"
#include "platform/engine/archive.h"
#include "platform/engine/chunk_file.h"
#include "platform/engine/file_stream.h"

namespace {
// An input stream with its own copy of the bytes. Close deletes the object, so it must be made
// with new and not used afterwards.
class FuzzIn : public IVFileInStream {
 public:
  explicit FuzzIn(std::vector<std::uint8_t> data) : m_Data(std::move(data)) {}
  size_t Read(void* buffer, size_t size) override {
    // SetPos refuses a position past the end and Read stops there, so this subtraction cannot
    // wrap; 3 bytes left and 8 asked for give 3.
    const size_t n = size < m_Data.size() - m_Pos ? size : m_Data.size() - m_Pos;
    if (n) std::memcpy(buffer, m_Data.data() + m_Pos, n);
    m_Pos += n;
    return n;
  }
  int64_t GetSize() override { return static_cast<int64_t>(m_Data.size()); }
  bool SetPos(int64_t p) override {
    if (p < 0 || static_cast<size_t>(p) > m_Data.size()) return false;
    m_Pos = static_cast<size_t>(p);
    return true;
  }
  int64_t GetPos() override { return static_cast<int64_t>(m_Pos); }
  void Close() override { delete this; }
  const char* GetFileName() override { return "fuzz"; }

 private:
  std::vector<std::uint8_t> m_Data;
  size_t m_Pos = 0;
};

class BitmapChunkReader : public VChunkFile {
 protected:
  // The chunk's id is not looked at: whatever chunk is reported is tried as a bitmap, and one that
  // loads is asked for a texel at far-off and negative coordinates.
  void OnChunk(uint32_t) override {
    cBitmap bitmap;
    if (bitmap.SerializeChunk(*this, false)) (void)bitmap.LookupTexel(1 << 20, -5);
  }
};
}  // namespace

// Both forms are tried on each input, the chunk form whatever the archive form gave.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    VArchive ar(new FuzzIn(std::vector<std::uint8_t>(data, data + size)));
    cBitmap bitmap;
    std::string error;
    if (bitmap.SerializeArchive(ar, error)) (void)bitmap.LookupTexel(-1, 1 << 20);
    ar.Close();
  }
  std::vector<std::uint8_t> file(8);
  const std::uint32_t id = VChunkFile::MakeID('B', 'M', 'P', ' ');
  const std::uint32_t length = static_cast<std::uint32_t>(size);
  // Id and length go in lowest byte first: a size of 300 (0x12C) is stored as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) {
    file[static_cast<size_t>(i)] = static_cast<std::uint8_t>(id >> (8 * i));
    file[static_cast<size_t>(4 + i)] = static_cast<std::uint8_t>(length >> (8 * i));
  }
  file.insert(file.end(), data, data + size);
  BitmapChunkReader reader;
  reader.Open(new FuzzIn(std::move(file)));
  reader.ParseFile();
  reader.Close();
  return 0;
}
