#include "game/gui/gui_env.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>

#include <tinyxml.h>

#include "game/app/hook_defaults.h"
#include "game/app/resources.h"
#include "platform/base/xml_nesting.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/vision.h"
#include "platform/engine/xml_file.h"
#include "plugins/api/file_interface.h"

namespace GuiEnv {
namespace {

constexpr float kDefaultCaretRate = 1000.0f / 530.0f;

// What the toolkit gets before start-up installs the application's
// services: each call says once that it is not connected and answers what
// the toolkit can do alone.
class cUnconnected final : public Services {
 public:
  std::string InstallPath(const char* relative) override {
    Unconnected("InstallPath");
    return relative ? relative : "";
  }
  cFileInterface* FileInterface() override {
    Unconnected("FileInterface");
    return nullptr;
  }
  std::string ResolveTextureFile(const char* name) override {
    Unconnected("ResolveTextureFile");
    return ResolveTextureFileIn(nullptr, name);
  }
  double AppTime() override {
    Unconnected("Time");
    return 0.0;
  }
  int ScreenWidth() override {
    Unconnected("ScreenWidth");
    return Vision::Video.GetScreenWidth();
  }
  int ScreenHeight() override {
    Unconnected("ScreenHeight");
    return Vision::Video.GetScreenHeight();
  }

 private:
  static void Unconnected(const char* name) { HookDefaults::Called("GuiEnv", name); }
};

cUnconnected g_Unconnected;
Services* g_Services = &g_Unconnected;
float g_CaretRate = kDefaultCaretRate;

// The lines logged so far: a file refused again (a page rebuilt, a text
// drawn every frame) is named once, not in every frame that asks for it.
std::mutex g_LoggedLock;
std::set<std::string>& Logged() {
  static std::set<std::string> lines;
  return lines;
}

}  // namespace

void Install(Services* services) { g_Services = services ? services : &g_Unconnected; }
Services& Get() { return *g_Services; }
bool Installed() { return g_Services != &g_Unconnected; }
void Reset() {
  Install(nullptr);
  g_CaretRate = kDefaultCaretRate;
  std::lock_guard<std::mutex> lock(g_LoggedLock);
  Logged().clear();
}

std::string ResolveTextureFileIn(cFileInterface* files, const char* name) {
  if (!name) return {};
  static const char* const kExtensions[] = {"dds", "tex", "png", "tga", "jpg", "jpeg", "bmp"};
  if (files) {
    for (const char* ext : kExtensions) {
      std::string candidate = std::string(name) + "." + ext;
      if (files->FileExists(candidate.c_str())) return candidate;
    }
  }
  return name;
}

VisScreenMask_cl* CreateScreenMask(const char* textureName, int width, int height) {
  return ::CreateScreenMask(textureName, width, height);
}

void SetCaretBlinkTime(std::uint32_t milliseconds) {
  g_CaretRate = milliseconds == 0 ? 0.0f : static_cast<float>(1000.0 / static_cast<double>(milliseconds));
}
void SetCaretBlinkRate(float perSecond) {
  g_CaretRate = std::isfinite(perSecond) && perSecond > 0 ? perSecond : 0.0f;
}
float CaretBlinkRate() { return g_CaretRate; }

bool ParseXml(TiXmlDocument& doc, const char* text) {
  doc.Clear();
  // The XML library parses recursively: a document nested too deeply would
  // end the program on its stack before it could report an error.
  if (text && !xml_nesting::Within(text)) {
    doc.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  doc.Parse(text ? text : "", nullptr, TIXML_ENCODING_LEGACY);
  return !doc.Error();
}

bool LoadXml(TiXmlDocument& doc, const char* name) { return name && LoadXmlFile(doc, name); }

std::string XmlLoadError(const TiXmlDocument& doc) {
  if (doc.ErrorId() == TiXmlBase::TIXML_ERROR_OPENING_FILE) return "it cannot be opened";
  if (!doc.Error()) return "it is empty";
  std::string why = std::string("it is not well-formed XML (") + (doc.ErrorDesc() ? doc.ErrorDesc() : "");
  if (doc.ErrorRow() > 0) why += ", line " + std::to_string(doc.ErrorRow());
  return why + ")";
}

void Log(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  {
    std::lock_guard<std::mutex> lock(g_LoggedLock);
    if (!Logged().insert(line).second) return;
  }
  // The engine's log is where a player's report starts: a refused screen,
  // font or picture named only on the debugger channel left a menu that
  // could not load without a word.
  Vision::Error.Log(line);
}

}  // namespace GuiEnv
