#include "game/gui/gui_env.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include <tinyxml.h>

#include "plugins/api/file_interface.h"
#include "game/app/hook_defaults.h"
#include "game/app/resources.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/vision.h"
#include "platform/base/xml_nesting.h"
#include "platform/engine/xml_file.h"
#include "platform/win32/debug_output.h"

namespace GuiEnv {
namespace {
void Unconnected(const char* name) { HookDefaults::Called("GuiEnv", name); }
bool g_FilesSet = false;
PathFn g_InstallPath = nullptr;
PathFn g_Resolve = nullptr;
cFileInterface* g_Files = nullptr;
TimeFn g_Time = nullptr;
float g_CaretRate = 1000.0f / 530.0f;
SizeFn g_ScreenW = nullptr;
SizeFn g_ScreenH = nullptr;
XmlLoadFn g_XmlLoad = nullptr;
}  // namespace

void SetInstallPathFn(PathFn fn) { g_InstallPath = fn; }
std::string InstallPath(const char* relative) {
  if (!relative) relative = "";
  if (g_InstallPath) return g_InstallPath(relative);
  Unconnected("InstallPath");
  return relative;
}

void SetFileInterface(cFileInterface* files) {
  g_Files = files;
  g_FilesSet = true;
}
cFileInterface* FileInterface() {
  if (!g_FilesSet) Unconnected("FileInterface");
  return g_Files;
}

void SetResolveTextureFileFn(PathFn fn) { g_Resolve = fn; }
std::string ResolveTextureFile(const char* name) {
  if (!name) return {};
  if (g_Resolve) return g_Resolve(name);
  Unconnected("ResolveTextureFile");
  static const char* const kExtensions[] = {"dds", "tex", "png", "tga", "jpg", "jpeg", "bmp"};
  if (g_Files) {
    for (const char* ext : kExtensions) {
      std::string candidate = std::string(name) + "." + ext;
      if (g_Files->FileExists(candidate.c_str())) return candidate;
    }
  }
  return name;
}

VisScreenMask_cl* CreateScreenMask(const char* textureName, int width, int height) {
  return ::CreateScreenMask(textureName, width, height);
}

void SetTimeFn(TimeFn fn) { g_Time = fn; }
double AppTime() {
  if (g_Time) return g_Time();
  Unconnected("Time");
  return 0.0;
}

void SetCaretBlinkTime(std::uint32_t milliseconds) {
  g_CaretRate = milliseconds == 0 ? 0.0f : static_cast<float>(1000.0 / static_cast<double>(milliseconds));
}
void SetCaretBlinkRate(float perSecond) {
  g_CaretRate = std::isfinite(perSecond) && perSecond > 0 ? perSecond : 0.0f;
}
float CaretBlinkRate() { return g_CaretRate; }

void SetScreenSizeFns(SizeFn width, SizeFn height) {
  g_ScreenW = width;
  g_ScreenH = height;
}
int ScreenWidth() {
  if (g_ScreenW) return g_ScreenW();
  Unconnected("ScreenWidth");
  return Vision::Video.GetScreenWidth();
}
int ScreenHeight() {
  if (g_ScreenH) return g_ScreenH();
  Unconnected("ScreenHeight");
  return Vision::Video.GetScreenHeight();
}

void SetXmlLoadFn(XmlLoadFn fn) { g_XmlLoad = fn; }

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

bool LoadXml(TiXmlDocument& doc, const char* name) {
  if (g_XmlLoad) return g_XmlLoad(doc, name);
  Unconnected("XmlLoad");
  if (!name) return false;
  return LoadXmlFile(doc, name);
}

void Log(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::string text = std::string("gui: ") + line + "\n";
  OutputDebugStringA(text.c_str());
}

std::vector<std::string> UnconnectedHooks() {
  std::vector<std::string> names;
  if (!g_InstallPath) names.emplace_back("InstallPath");
  if (!g_FilesSet) names.emplace_back("FileInterface");
  if (!g_Resolve) names.emplace_back("ResolveTextureFile");
  if (!g_Time) names.emplace_back("Time");
  if (!g_ScreenW) names.emplace_back("ScreenWidth");
  if (!g_ScreenH) names.emplace_back("ScreenHeight");
  if (!g_XmlLoad) names.emplace_back("XmlLoad");
  return names;
}

void Reset() {
  g_FilesSet = false;
  g_InstallPath = nullptr;
  g_Resolve = nullptr;
  g_Files = nullptr;
  g_Time = nullptr;
  g_CaretRate = 1000.0f / 530.0f;
  g_ScreenW = g_ScreenH = nullptr;
  g_XmlLoad = nullptr;
}

}  // namespace GuiEnv
