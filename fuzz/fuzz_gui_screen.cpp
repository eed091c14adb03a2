// GUI screen files: any bytes parsed as XML and loaded into a manager, with
// the widgets' textures and fonts missing as they would be on a bad install.
#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "game/gui/gui_env.h"
#include "game/gui/gui_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TiXmlDocument doc;
  if (!GuiEnv::ParseXml(doc, text.c_str())) return 0;
  cGuiManager manager;
  manager.LoadDocument(doc);
  manager.Update(0.1f);
  return 0;
}
