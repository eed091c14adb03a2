/*
 * Keeps settings as fixed-size text in one map and converts them to and from numbers and booleans
 * at each access. The typed setters format a value and hand it to SetString; the typed getters
 * copy the text out through GetString and parse it. The XML store fills the map from a file and
 * writes back the entries that are not no-save, using the saved text where a run-only value hides
 * it. Floats are formatted and read under a fixed C locale, so a file written under one user
 * locale reads the same under another.
 */
#include "game/app/settings_store.h"

#include <locale.h>
#include <strings.h>
#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/app/app_globals.h"
#include "game/app/file_replace.h"
#include "platform/engine/xml_file.h"

// Keys that differ only in case are neither less nor greater, so the map holds them as one key.
bool SettingsKeyLess::operator()(const std::string& a, const std::string& b) const {
  return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

cSettingsStore::~cSettingsStore() { Clear(); }

bool cSettingsStore::SetString(const char* key, const char* value, bool noSave) {
  if (!key) return true;
  // An existing key keeps its first spelling: after "Volume", setting "volume" changes the value,
  // and Save still writes "Volume".
  Entry& e = m_Entries[key];
  std::snprintf(e.value, kValueSize, "%s", value ? value : "");
  e.noSave = noSave;
  // An ordinary set ends a run-only override, so Save writes this value and not fileValue.
  e.runOnly = false;
  return true;
}

void cSettingsStore::SetForRun(const char* key, const char* value) {
  if (!key) return;
  auto it = m_Entries.find(key);
  // A new or no-save entry has no file value to preserve, so a plain no-save set is enough.
  if (it == m_Entries.end() || it->second.noSave) {
    SetString(key, value, true);
    return;
  }
  Entry& e = it->second;
  // Only the first override copies the saved value. With "1" from the file, overrides "2" and then
  // "3" leave fileValue at "1"; copying each time would save "2".
  if (!e.runOnly) {
    std::memcpy(e.fileValue, e.value, kValueSize);
    e.runOnly = true;
  }
  std::snprintf(e.value, kValueSize, "%s", value ? value : "");
}

bool cSettingsStore::GetString(const char* key, char buffer[kValueSize]) const {
  if (!key) return false;
  auto it = m_Entries.find(key);
  if (it == m_Entries.end()) return false;
  // Copies the full 256 bytes whatever the text length, so the caller's buffer must have that
  // size.
  std::memcpy(buffer, it->second.value, kValueSize);
  return true;
}

bool cSettingsStore::GetInt(const char* key, int* value) const {
  char text[kValueSize];
  if (!GetString(key, text)) return false;
  *value = settings_text::ParseInt(text);
  return true;
}

bool cSettingsStore::GetFloat(const char* key, float* value) const {
  char text[kValueSize];
  if (!GetString(key, text)) return false;
  *value = settings_text::ParseFloat(text);
  return true;
}

bool cSettingsStore::GetBool(const char* key, bool* value) const {
  char text[kValueSize];
  if (!GetString(key, text)) return false;
  *value = !(std::strcmp(text, "0") == 0 || ::strcasecmp(text, "false") == 0);
  return true;
}

bool cSettingsStore::SetInt(const char* key, int value, bool noSave) {
  // The longest int, "-2147483648", needs 12 bytes with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%i", value);
  return SetString(key, text, noSave);
}

bool cSettingsStore::SetFloat(const char* key, float value, bool noSave) {
  return SetString(key, settings_text::FormatFloat(value).c_str(), noSave);
}

bool cSettingsStore::SetBool(const char* key, bool value, bool noSave) {
  return SetString(key, value ? "true" : "false", noSave);
}

void cSettingsStore::Clear() { m_Entries.clear(); }

bool cXmlSettingsStore::Load(const char* path) {
  TiXmlDocument doc;
  m_LoadError.clear();
  m_BlankKeys.clear();
  if (!LoadWholeXmlFile(doc, path, m_NotRead)) {
    if (doc.ErrorId() == TiXmlBase::TIXML_ERROR_OPENING_FILE)
      m_LoadError = "cannot be opened";
    else if (!doc.Error())
      m_LoadError = "is empty";
    else
      m_LoadError =
          std::string("is not well-formed XML (") + doc.ErrorDesc() + ", line " + std::to_string(doc.ErrorRow()) + ")";
    return false;
  }
  TiXmlElement* root = doc.FirstChildElement("Configuration");
  if (!root) {
    m_LoadError = "has no \"Configuration\" element";
    return false;
  }
  for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    TiXmlNode* first = e->FirstChild();
    // The parser drops text of blanks alone: such an element has no child.
    if (!first) m_BlankKeys.insert(e->Value());
    // An element whose first child is another element or a comment gives no value and does not
    // count as blank.
    if (!first || !first->ToText()) continue;
    // When a key appears twice, a later element with text takes back the blank mark of an earlier
    // one.
    m_BlankKeys.erase(e->Value());
    SetString(e->Value(), first->Value(), false);
  }
  return true;
}

bool cXmlSettingsStore::Save(const char* path) {
  TiXmlDocument doc(path ? path : "");
  auto* root = new TiXmlElement("Configuration");
  for (const auto& [key, entry] : Entries()) {
    if (entry.noSave) continue;
    auto* e = new TiXmlElement(key.c_str());
    // LinkEndChild passes ownership to the parent, so the document frees these nodes.
    e->LinkEndChild(new TiXmlText(SavedValue(entry)));
    root->LinkEndChild(e);
  }
  doc.LinkEndChild(root);
  TiXmlPrinter printer;
  doc.Accept(&printer);
  const std::string text = printer.Str();
  // Like every user file: replaced whole through the file plug-in, or kept.
  // Settings kept elsewhere and linked here are written where they are kept.
  // Without the file plug-in (the start that ends with the media error
  // still writes the settings back) the engine's own stream saves it, which
  // also writes beside the file, flushes and moves the new one over it.
  return ReplaceUserFile(
      g_App.m_pFileInterface, path,
      [&text](cFileInterface& files, FileHandle file) {
        if (text.size() > INT_MAX) return false;
        int count = static_cast<int>(text.size());
        // A short write counts as a failure.
        return files.Write(file, text.data(), &count) && count == static_cast<int>(text.size());
      },
      [&doc, path] { return SaveXmlFile(doc, path); }, LinkAtName::kWrittenThrough);
}

namespace settings_text {
namespace {
locale_t CLocale() {
  static locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}
}  // namespace

std::string FormatFloat(float value) {
  // The largest float takes 47 characters in this format, sign and decimals included.
  char text[64];
  // snprintf takes its decimal point from the current locale; uselocale switches it for this
  // thread alone, and the old one is put back below.
  locale_t old = ::uselocale(CLocale());
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  ::uselocale(old);
  return text;
}

float ParseFloat(const char* text) {
  if (!text) return 0.0f;
  return static_cast<float>(::strtod_l(text, nullptr, CLocale()));
}

double ParseFloatEnd(const char* text, char** end) { return ::strtod_l(text, end, CLocale()); }

int ParseInt(const char* text) {
  if (!text) return 0;
  errno = 0;
  // strtoll stops at its own limits on overflow, so the clamps below still pick the right end:
  // "99999999999" becomes 2147483647.
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}
}  // namespace settings_text
