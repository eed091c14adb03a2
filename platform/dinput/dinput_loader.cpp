#include "platform/dinput/dinput_loader.h"

#include <dlfcn.h>

#include <string>

namespace dinput_loader {

void* Load() {
  Dl_info info{};
  std::string path = kDirectInputLibrary;
  if (dladdr(reinterpret_cast<void*>(&Load), &info) && info.dli_fname) {
    std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    if (slash != std::string::npos) path = self.substr(0, slash + 1) + kDirectInputLibrary;
  }
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) library = dlopen(kDirectInputLibrary, RTLD_NOW | RTLD_LOCAL);
  return library;
}

void* Find(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

void Free(void* library) {
  if (library) dlclose(library);
}

}  // namespace dinput_loader
