#pragma once
// Every option of the game as text under a name, found without regard to
// case, with typed access on top. Entries flagged no-save live for this run
// only and are never written to a file.
#include <map>
#include <set>
#include <string>

struct SettingsKeyLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

class cSettingsStore {
 public:
  static constexpr size_t kValueSize = 256;  // at most 255 characters

  struct Entry {
    char value[kValueSize] = {};
    bool noSave = false;
    // Set while a saved entry holds a value for this run only: Save writes
    // fileValue, the value the entry had before.
    bool runOnly = false;
    char fileValue[kValueSize] = {};
  };

  cSettingsStore() = default;
  virtual ~cSettingsStore();
  cSettingsStore(const cSettingsStore&) = delete;
  cSettingsStore& operator=(const cSettingsStore&) = delete;

  virtual bool Load(const char* path) = 0;
  virtual bool Save(const char* path) = 0;

  // Replaces the value and flag of an existing key or adds the key; values
  // are cut to 255 characters. Always true.
  bool SetString(const char* key, const char* value, bool noSave);
  // A value for this run only. A new key is a no-save entry; a saved entry
  // (one the user wrote into the file) keeps its saved value for Save, so a
  // run that overrides it does not take it out of the file.
  void SetForRun(const char* key, const char* value);
  // The text Save writes for an entry.
  static const char* SavedValue(const Entry& entry) { return entry.runOnly ? entry.fileValue : entry.value; }
  // False when the key is missing (buffer untouched).
  bool GetString(const char* key, char buffer[kValueSize]) const;
  bool GetInt(const char* key, int* value) const;
  bool GetFloat(const char* key, float* value) const;
  // "0" and "false" in any case read as false; any other text as true.
  bool GetBool(const char* key, bool* value) const;
  bool SetInt(const char* key, int value, bool noSave);
  bool SetFloat(const char* key, float value, bool noSave);
  bool SetBool(const char* key, bool value, bool noSave);
  void Clear();

  const std::map<std::string, Entry, SettingsKeyLess>& Entries() const { return m_Entries; }

 private:
  std::map<std::string, Entry, SettingsKeyLess> m_Entries;
};

// The store over an XML file: root "Configuration", one element per saved
// key holding its value as text.
class cXmlSettingsStore : public cSettingsStore {
 public:
  ~cXmlSettingsStore() override = default;
  // Loads over what the store holds: keys in the file replace, others stay.
  bool Load(const char* path) override;
  // Through ReplaceUserFile with the program's file plug-in, or the
  // engine's file stream when the plug-in did not load.
  bool Save(const char* path) override;
  // What was wrong with the file the last Load refused ("is empty", "is not
  // well-formed XML (...)", ...); empty after a load that succeeded.
  const std::string& GetLoadError() const { return m_LoadError; }
  // Why the last Load could not read the file whole (it could not be
  // opened, or a read failed): the system's reason. Empty when the whole
  // file was read, so a refused load with this empty is one whose contents
  // do not load.
  const std::string& GetNotRead() const { return m_NotRead; }
  // Whether the last Load found the key in the file with no value (an
  // empty element, or one of blanks only): such a key is left as the store
  // held it, and whoever reads it can say so.
  bool WasBlankInFile(const char* key) const { return key && m_BlankKeys.count(key) != 0; }

 private:
  std::string m_LoadError;
  std::string m_NotRead;
  std::set<std::string, SettingsKeyLess> m_BlankKeys;
};

// Number formatting and reading that do not depend on the process locale:
// "%f" always writes a point, and reading accepts one.
namespace settings_text {
std::string FormatFloat(float value);  // "%f": six decimals
float ParseFloat(const char* text);    // as atof reads it, C locale
// The same as a double, with where the number ended (text itself when there
// is none).
double ParseFloatEnd(const char* text, char** end);
int ParseInt(const char* text);  // as atol reads it, clamped to 32 bits
}  // namespace settings_text
