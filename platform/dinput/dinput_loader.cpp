#include "platform/dinput/dinput_loader.h"

#include <dlfcn.h>

#include <string>

#include "platform/win32/name_gate.h"

namespace dinput_loader {

void* Load() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Load), &info) && info.dli_fname) {
    const std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    if (slash != std::string::npos) return LoadFrom(self.substr(0, slash + 1));
  }
  return LoadFrom("");
}

void* LoadFrom(const std::string& folder) {
  std::string path = kDirectInputLibrary;
  if (!folder.empty()) path = folder + (folder.back() == '/' ? "" : "/") + kDirectInputLibrary;
  // The loader opens the name and waits: only a regular file in the folder
  // is handed over. Anything else there is named and counts as no
  // library; the search path is asked only when nothing is there at all.
  if (path.find('/') != std::string::npos) {
    const name_gate::Kind kind = name_gate::KindOf(path);
    if (kind == name_gate::Kind::kFile) {
      if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
    } else if (const char* why = name_gate::Refusal(kind)) {
      name_gate::Say(path.c_str(), why);
      return nullptr;
    }
  }
  return dlopen(kDirectInputLibrary, RTLD_NOW | RTLD_LOCAL);
}

void* Find(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

void Free(void* library) {
  if (library) dlclose(library);
}

}  // namespace dinput_loader
