#include "game/gui/gui_env.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include <tinyxml.h>

#include "plugins/api/file_interface.h"
#include "game/app/resources.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/vision.h"
#include "platform/base/xml_nesting.h"
#include "platform/engine/xml_file.h"
#include "platform/win32/debug_output.h"

namespace GuiEnv {
namespace {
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
  return g_InstallPath ? g_InstallPath(relative) : std::string(relative);
}

void SetFileInterface(cFileInterface* files) { g_Files = files; }
cFileInterface* FileInterface() { return g_Files; }

void SetResolveTextureFileFn(PathFn fn) { g_Resolve = fn; }
std::string ResolveTextureFile(const char* name) {
  if (!name) return {};
  if (g_Resolve) return g_Resolve(name);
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
double AppTime() { return g_Time ? g_Time() : 0.0; }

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
int ScreenWidth() { return g_ScreenW ? g_ScreenW() : Vision::Video.GetScreenWidth(); }
int ScreenHeight() { return g_ScreenH ? g_ScreenH() : Vision::Video.GetScreenHeight(); }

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

void Reset() {
  g_InstallPath = nullptr;
  g_Resolve = nullptr;
  g_Files = nullptr;
  g_Time = nullptr;
  g_CaretRate = 1000.0f / 530.0f;
  g_ScreenW = g_ScreenH = nullptr;
  g_XmlLoad = nullptr;
}

}  // namespace GuiEnv
