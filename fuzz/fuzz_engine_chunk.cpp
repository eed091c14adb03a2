// Reads arbitrary bytes as a chunk file: every chunk, nested chunks, words
// and strings, the way a loader walks a file it does not trust.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/engine/chunk_file.h"
#include "platform/engine/file_stream.h"

namespace {
class MemoryInStream final : public IVFileInStream {
 public:
  MemoryInStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Read(void* buffer, size_t size) override {
    const size_t n = size < size_ - pos_ ? size : size_ - pos_;
    if (n) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return n;
  }
  int64_t GetSize() override { return static_cast<int64_t>(size_); }
  bool SetPos(int64_t position) override {
    if (position < 0 || static_cast<uint64_t>(position) > size_) return false;
    pos_ = static_cast<size_t>(position);
    return true;
  }
  int64_t GetPos() override { return static_cast<int64_t>(pos_); }
  void Close() override { delete this; }
  const char* GetFileName() override { return "fuzz.chunks"; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class Walker final : public VChunkFile {
 protected:
  void OnChunk(uint32_t) override { Walk(0); }

 private:
  void Walk(int depth) {
    int32_t word = 0;
    char text[64];
    std::string long_text;
    if (GetRemainingChunkBytes() >= 4) Read(&word, 4, "i");
    ReadString(text, sizeof text);
    ReadString(long_text, 4096);
    uint32_t id = 0;
    while (depth < 8 && OpenChunk(id)) {
      Walk(depth + 1);
      EndReadChunk();
    }
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Walker file;
  if (file.Open(new MemoryInStream(data, size))) {
    file.ParseFile();
    file.Close();
  }
  return 0;
}
