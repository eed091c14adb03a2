#include "game/gui/gui_toolkit.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>

#include <tinyxml.h>

#include "platform/base/xml_nesting.h"
#include "platform/engine/vision.h"
#include "platform/engine/xml_file.h"

namespace GuiToolkit {
namespace {

constexpr float kDefaultCaretRate = 1000.0f / 530.0f;

float g_CaretRate = kDefaultCaretRate;

// The lines logged so far: a file refused again (a page rebuilt, a text
// drawn every frame) is named once, not in every frame that asks for it.
std::mutex g_LoggedLock;
std::set<std::string>& Logged() {
  static std::set<std::string> lines;
  return lines;
}

}  // namespace

void Reset() {
  g_CaretRate = kDefaultCaretRate;
  std::lock_guard<std::mutex> lock(g_LoggedLock);
  Logged().clear();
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

}  // namespace GuiToolkit
