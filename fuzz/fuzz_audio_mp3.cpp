// MPEG audio bytes from outside: open, then decode to the end in blocks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/app/audio/mp3_decoder.h"
#include "tests/support/memory_files.h"

// Serves the input from memory as a file and traps when a decoded block claims a size outside its
// buffer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cMemoryFiles files;
  files.files["f.mp3"].assign(data, data + size);
  FileHandle file = files.Open("f.mp3", FILE_ACCESS_READ, FILE_OPEN_EXISTING);
  cAudioDecoderState* state = nullptr;
  int channels = 0, bits = 0, rate = 0;
  if (!Mp3Decoder().Open(&state, &files, file, &channels, &bits, &rate)) return 0;
  // The first byte picks the block size: 10 gives 2304 * (1 + 2) = 6912 bytes.
  const int capacity = size ? 2304 * (1 + data[0] % 8) : 2304;
  std::vector<uint8_t> buffer(static_cast<size_t>(capacity));
  // The cap ends inputs that never report an end.
  for (int i = 0; i < 256; ++i) {
    bool end = true;
    int n = capacity;
    // A failed decode breaks instead of returning, so Close still gets the opened state.
    if (!Mp3Decoder().Decode(&state, &files, file, &end, buffer.data(), &n)) break;
    if (n < 0 || n > capacity) __builtin_trap();
    if (end) break;
  }
  Mp3Decoder().Close(&state);
  return 0;
}
