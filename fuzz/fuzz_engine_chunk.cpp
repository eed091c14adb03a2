// Reads arbitrary bytes as a chunk file: every chunk, nested chunks, words
// and strings, the way a loader walks a file it does not trust.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine/chunk_file.h"
#include "platform/engine/file_stream.h"
#include "tests/support/memory_streams.h"

namespace {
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
  if (file.Open(new test_streams::MemoryIn<std::string>(std::string(reinterpret_cast<const char*>(data), size)))) {
    file.ParseFile();
    file.Close();
  }
  return 0;
}
