// Parses arbitrary bytes as a model description and walks what loaded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  VisModelInterface_cl* model = Vision::ModelManager.ParseModel("fuzz.v3o", text.c_str(), &error);
  if (model) {
    model->AddRef();
    model->Release();
  }
  return 0;
}
