// RIFF WAVE bytes from outside: open, then decode to the end once told to
// stop there and once looping, in blocks of a size the input chooses.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/app/audio/wave_decoder.h"
#include "tests/support/memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cMemoryFiles files;
  files.files["f.wav"].assign(data, data + size);
  const int capacity = size ? 1 + data[size - 1] * 37 : 64;
  std::vector<uint8_t> buffer(static_cast<size_t>(capacity));
  for (bool stop : {true, false}) {
    FileHandle file = files.Open("f.wav", FILE_ACCESS_READ, FILE_OPEN_EXISTING);
    cAudioDecoderState* state = nullptr;
    int channels = 0, bits = 0, rate = 0;
    if (!WaveDecoder().Open(&state, &files, file, &channels, &bits, &rate)) continue;
    for (int i = 0; i < 4096; ++i) {
      bool end = stop;
      int n = capacity;
      if (!WaveDecoder().Decode(&state, &files, file, &end, buffer.data(), &n)) break;
      if (n < 0 || n > capacity) __builtin_trap();
      if (end) break;
    }
    WaveDecoder().Close(&state);
  }
  return 0;
}
