#pragma once
// Loads the staged input plug-in the way the game does and hands out its
// interface; unloads it again at the end of the scope.
#include <gtest/gtest.h>

#include "platform/win32/system.h"
#include "plugins/api/input_interface.h"

class InputPluginLibrary {
 public:
  InputPluginLibrary() {
    module_ = LoadLibraryA(VELMORA_STAGE_DIR "/bin/i_Tessel.dll");
    if (!module_) return;
    using GetInterfaceExport = void* (*)();
    if (auto get = reinterpret_cast<GetInterfaceExport>(GetProcAddress(module_, "GetInterface")))
      interface_ = static_cast<cInputInterface*>(get());
  }
  ~InputPluginLibrary() {
    if (module_) FreeLibrary(module_);
  }
  InputPluginLibrary(const InputPluginLibrary&) = delete;
  InputPluginLibrary& operator=(const InputPluginLibrary&) = delete;

  cInputInterface* Interface() const { return interface_; }

 private:
  HMODULE module_ = nullptr;
  cInputInterface* interface_ = nullptr;
};
