#pragma once
// One module of the shared script engine: a unique name, one context for
// calls into the module's functions, and the module's engine reference.
// Scripted entities and each opening of the developer console own one.
#include <angelscript.h>

#include <string>

class cScriptModule {
 public:
  static constexpr int kNameSize = 260;

  // Takes an engine reference; with an engine, a fresh name ("%08x" of the
  // raised counter) and a context. Listed in ScriptModules() either way.
  cScriptModule();
  // Unlists the module, releases its context, discards it in the engine
  // that made it (when that engine is still the live one) and gives its
  // engine reference back.
  ~cScriptModule();
  cScriptModule(const cScriptModule&) = delete;
  cScriptModule& operator=(const cScriptModule&) = delete;

  // Adds the file's text (up to its first zero byte) as the one section
  // "global" and notes the byte-code cache file for it. Does not build.
  bool BuildFromFile(const char* path);
  // Builds the module; after a successful build the byte code goes to the
  // cache file named by the last BuildFromFile.
  bool Build();
  // The id of the module's function with this declaration; negative when
  // there is none, -1 without an engine.
  int GetFunctionId(const char* declaration) const;
  // Compiles and runs one statement list in the scope of this module.
  bool ExecuteString(const char* text);
  // Reads a file whole and runs it as ExecuteString does.
  bool ExecuteFile(const char* path);

  // Prepares the context for a call of the function with this id; the
  // caller then sets the arguments and executes through GetContext().
  int Prepare(int functionId);
  AngelScript::asIScriptContext* GetContext() const { return m_pContext; }
  const char* GetName() const { return m_szName; }
  AngelScript::asIScriptModule* GetEngineModule() const;
  // The cache file for the byte code, empty when none is set.
  const std::string& GetCachePath() const { return m_CachePath; }

  // The in-game screen's release (ReleaseListedScriptModules) takes over
  // this module's engine reference.
  void GiveBackEngineReference();
  bool HoldsEngineReference() const { return m_bHoldsEngine; }

 private:
  AngelScript::asIScriptContext* m_pContext = nullptr;
  char m_szName[kNameSize] = {};
  bool m_bHoldsEngine = false;
  std::string m_CachePath;
};

// Reads a file through the file-system plug-in whole, cut at its first zero
// byte. False when there is no plug-in or the file cannot be opened or read
// whole.
bool ReadScriptText(const char* path, std::string* text);

// The byte-code cache file of a script: "cache/" in the data folder
// followed by the script's file name (the part after its last '\' or '/').
// Empty when that name is empty, "." or "..", or the path does not fit.
std::string ScriptCachePath(const char* scriptPath);
