// Reads arbitrary bytes as the terrain file's model chunk (with and without
// the stored vectors, by the first byte) into the decoration model manager
// and walks what loaded: no read past the input, no count beyond the
// manager's limit, no crash on hostile names.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/entities/decoration_model.h"
#include "platform/base/byte_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool withVector = (data[0] & 1) != 0;
  cDecorationModelManager models;
  byte_io::ByteReader in(data + 1, size - 1);
  std::string error;
  if (models.ReadChunk(in, withVector, &error)) {
    for (int i = 0; i < models.GetModelCount(); ++i) {
      const cDecorationModel* model = models.GetModelAt(i);
      if (model) models.FindModelByName(model->GetFileName().c_str());
    }
    models.FindModelByIndex(-1);
    models.FindModelByIndex(models.GetModelCount());
  }
  models.Clear();
  return 0;
}
