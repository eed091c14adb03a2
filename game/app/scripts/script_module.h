#pragma once
// One module of the shared script engine: a unique name, one context for
// calls into the module's functions, and the module's engine reference.
// Scripted entities and each opening of the developer console own one.
#include <angelscript.h>

#include "game/app/scripts/script_host.h"
#include "platform/base/allocation_meter.h"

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
  // "global" and notes the byte-code cache file for it. Does not build. A
  // text that CheckScriptSource refuses is not added (false, logged).
  bool BuildFromFile(const char* path);
  // Builds the module; after a successful build the byte code goes to the
  // cache file named by the last BuildFromFile. A failed build logs the
  // file and the first error's line.
  bool Build();
  // The id of the module's function with this declaration; negative when
  // there is none, -1 without an engine.
  int GetFunctionId(const char* declaration) const;
  // Compiles and runs one statement list in the scope of this module, with
  // a line budget of its own; refused sources as for BuildFromFile.
  bool ExecuteString(const char* text);
  // Reads a file whole and runs it as ExecuteString does.
  bool ExecuteFile(const char* path);

  // Prepares the context for a call of the function with this id with a
  // fresh line budget; the caller then sets the arguments through
  // GetContext() and calls Execute. Refused (nonzero) once a call has run
  // out of its budget.
  int Prepare(int functionId);
  // Runs the prepared call. A call that runs out of its line budget is
  // aborted (asEXECUTION_ABORTED), one that runs out of memory ends in a
  // script exception; both are logged with the script's file and function,
  // and the module takes no further calls. Any other fault (division by
  // zero, a null handle, a stack overflow) is logged with its function and
  // line the first time only; later calls run as usual.
  int Execute();
  bool HasSpentBudget() const { return m_Budget.spent; }
  bool HasRunOutOfMemory() const { return m_bOutOfMemory; }
  // Names the script in log lines: its file, or the module name.
  std::string Describe() const;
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
  std::string m_SourcePath;
  cScriptLineBudget m_Budget;
  cAllocationMeter m_Memory{kScriptCallMemoryLimit};
  bool m_bOutOfMemory = false;
  bool m_bFaultLogged = false;
};

// False when a script text holds a name, number or quoted text of more
// than kScriptTokenLimit characters or a line of more than kScriptLineLimit
// characters (comments not counted); badLine and why then say where and
// what.
bool CheckScriptSource(const std::string& text, int* badLine, std::string* why);

// Scripts run only from the install's scripts folder: once the program has
// named its roots, a script name elsewhere is refused and named in the log,
// with the data file that named it (VisFileNamingScope). True without roots.
bool AdmitScriptName(const char* path);
// The same rule, said nowhere: for callers that tell the refusal elsewhere.
bool IsScriptName(const char* path);

// Reads a file through the file-system plug-in whole, cut at its first zero
// byte. False when there is no plug-in, the name is not admitted
// (AdmitScriptName) or the file cannot be opened or read whole.
bool ReadScriptText(const char* path, std::string* text);

// The byte-code cache file of a script: "cache/" in the data folder
// followed by the script's file name (the part after its last '\' or '/').
// Empty when that name is empty, "." or "..", or the path does not fit.
std::string ScriptCachePath(const char* scriptPath);
