// A shader library file (such as "Glow.VSF") from arbitrary bytes: loaded by
// name from a data folder, then effects made of the techniques it names and
// of the glow loop's "Blur" and "Glow". What a library names for an effect
// is one line of it, never more than the file held.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/scratch_folder.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/shader_effects.h"
#include "platform/engine/shader_effects_testing.h"
#include "platform/engine/vision.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = [] {
    const std::string& path = ScratchRoot("shaderlib");
    Vision::File.AddDataDirectory(path.c_str());
    return path;
  }();
  if (FILE* f = std::fopen((folder + "Glow.VSF").c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  shader_faults::ResetShaders();
  VisShaderFXLib_cl* library = Vision::Shaders.LoadShaderFXLibFile("Glow.VSF", 1);
  if (!library) std::abort();
  // Loading again gives the library already loaded.
  if (Vision::Shaders.LoadShaderFXLibFile("glow.vsf", 1) != library) std::abort();

  // The techniques the file names, the glow loop's two, and one it does not.
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string names[8] = {"Blur", "Glow", "Missing"};
  int count = 3;
  for (std::size_t at = text.find("@technique "); at != std::string::npos && count < 8;
       at = text.find("@technique ", at + 1)) {
    const std::size_t end = text.find('\n', at);
    names[count++] = text.substr(at + 11, end == std::string::npos ? std::string::npos : end - at - 11);
  }
  for (int i = 0; i < count; ++i) {
    VisEffect_cl* effect = Vision::Shaders.CreateEffect(names[i].c_str(), "BlurStep=0.1,0,0,0;", 0, library);
    if (!effect) continue;
    const char* callback = effect->GetPrimitiveCallback();
    if (std::strlen(callback) > size || std::strchr(callback, '\n')) std::abort();
  }
  Vision::Shaders.DeleteAllEffects();
  shader_faults::ResetShaders();
  return 0;
}
