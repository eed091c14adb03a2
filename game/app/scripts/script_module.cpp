#include "game/app/scripts/script_module.h"

#include <angelscript/scripthelper.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/file_replace.h"
#include "plugins/api/file_handle_guard.h"
#include "plugins/api/whole_file_read.h"
#include "plugins/api/file_interface.h"
#include "game/app/paths.h"
#include "game/app/scripts/script_host.h"
#include "platform/base/load_phases.h"
#include "platform/engine/services.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vision.h"
#include "platform/win32/name_roots.h"

using namespace AngelScript;

namespace {

void LogLine(const std::string& line) { Vision::Error.Log(line.c_str()); }

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Counts the lines a call runs; the call is aborted when its budget is
// spent.
void CountLine(asIScriptContext* context, void* param) {
  auto* budget = static_cast<cScriptLineBudget*>(param);
  if (--budget->left >= 0) return;
  budget->spent = true;
  context->Abort();
}

// Where a script exception happened, as "in \"helper\" at line 3 ".
std::string DescribeFault(asIScriptContext* context) {
  std::string where;
  const asIScriptFunction* at = context->GetExceptionFunction();
  if (at && at->GetName()) where += std::string("in \"") + at->GetName() + "\" ";
  const int line = context->GetExceptionLineNumber();
  if (line > 0) where += "at line " + std::to_string(line) + " ";
  return where;
}

// Byte code saved into memory.
struct cByteCodeBlock final : public asIBinaryStream {
  std::vector<char> bytes;
  int Read(void*, asUINT) override { return -1; }
  int Write(const void* buffer, asUINT size) override {
    const char* from = static_cast<const char*>(buffer);
    bytes.insert(bytes.end(), from, from + size);
    return 0;
  }
};

}  // namespace

bool CheckScriptSource(const std::string& text, int* badLine, std::string* why) {
  std::size_t lineLength = 0;
  int line = 1;
  bool tooLong = false;
  const auto fail = [&](const char* reason) {
    if (badLine) *badLine = line;
    if (why) *why = reason;
    return false;
  };
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      lineLength = 0;
      ++i;
      continue;
    }
    // Comments are never quoted in a message: skipped, not counted.
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      while (i < n && text[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      i += 2;
      while (i < n && !(text[i] == '*' && i + 1 < n && text[i + 1] == '/')) {
        if (text[i] == '\n') ++line, lineLength = 0;
        ++i;
      }
      i = std::min(n, i + 2);
      continue;
    }
    std::size_t token = 1;
    if (IsNameChar(c)) {
      while (i + token < n && IsNameChar(text[i + token])) ++token;
      if (token > kScriptNameLimit && !(c >= '0' && c <= '9')) return fail("holds a name longer than the limit");
    } else if (c == '"' || c == '\'') {
      // Quoted text to its closing quote; a text left open ends at the line.
      while (i + token < n && text[i + token] != c && text[i + token] != '\n')
        token += text[i + token] == '\\' && i + token + 1 < n ? 2 : 1;
      if (i + token < n && text[i + token] == c) ++token;
    }
    if (token > kScriptTokenLimit) return fail("holds a name, number or text longer than the limit");
    lineLength += token;
    if (lineLength > kScriptLineLimit) tooLong = true;
    if (tooLong) return fail("is longer than the limit");
    i += token;
  }
  return true;
}

cScriptModule::cScriptModule() {
  AcquireScriptEngine();
  m_bHoldsEngine = true;
  if (asIScriptEngine* engine = GetScriptEngine()) {
    ++g_ScriptModuleCounter;
    std::snprintf(m_szName, sizeof(m_szName), "%08x", g_ScriptModuleCounter);
    m_pContext = engine->CreateContext();
    if (m_pContext) m_pContext->SetLineCallback(asFUNCTION(CountLine), &m_Budget, asCALL_CDECL);
  }
  ScriptModules().push_back(this);
}

cScriptModule::~cScriptModule() {
  std::vector<cScriptModule*>& modules = ScriptModules();
  auto it = std::find(modules.begin(), modules.end(), this);
  if (it != modules.end()) modules.erase(it);
  if (m_pContext) {
    // The context keeps the engine that made it alive, so it can always be
    // released; the module is discarded only in that engine, and only while
    // it is still the live one.
    asIScriptEngine* engine = m_pContext->GetEngine();
    if (engine == GetScriptEngine()) {
      if (asIScriptModule* module = engine->GetModule(m_szName, asGM_ONLY_IF_EXISTS)) module->Discard();
    }
    m_pContext->Release();
    m_pContext = nullptr;
  }
  GiveBackEngineReference();
}

void cScriptModule::GiveBackEngineReference() {
  if (!m_bHoldsEngine) return;
  m_bHoldsEngine = false;
  ReleaseScriptEngine();
}

asIScriptModule* cScriptModule::GetEngineModule() const {
  if (!m_pContext || m_pContext->GetEngine() != GetScriptEngine()) return nullptr;
  return m_pContext->GetEngine()->GetModule(m_szName, asGM_ONLY_IF_EXISTS);
}

bool IsScriptName(const char* path) {
  if (!path || !*path || !name_roots::Any()) return true;
  const char* scripts = InstallPath("scripts/");
  return *scripts && name_roots::AdmitWithin(path, scripts);
}

bool AdmitScriptName(const char* path) {
  if (IsScriptName(path)) return true;
  const char* file = VisFileNamingScope::Current();
  LogLine("Script \"" + std::string(path).substr(0, 300) + "\"" + (file ? " in \"" + std::string(file) + "\"" : "") +
          " is refused: scripts run only from the install's scripts folder");
  return false;
}

// The largest script read, as large as a model file may be.
constexpr int kMaxScriptBytes = 16 << 20;

bool ReadScriptText(const char* path, std::string* text) {
  cFileInterface* files = g_App.m_pFileInterface;
  if (!files || !path || !text || !AdmitScriptName(path)) return false;
  const cFileHandleGuard guard(*files, path, FILE_ACCESS_READ, FILE_OPEN_EXISTING);
  const FileHandle file = guard.Get();
  if (!file) return false;
  bool ok = false;
  const int size = files->GetSize(file);
  load_phases::FileOpened(path, size);
  // A script is read whole and compiled from memory: no real one comes near
  // the limit, and a larger file (or one beyond what a size can say) is
  // refused before it is read.
  if (size < 0 || size > kMaxScriptBytes) {
    LogLine("Script \"" + std::string(path).substr(0, 300) + "\" is refused: it is larger than the " +
            std::to_string(kMaxScriptBytes >> 20) + " MiB a script may have");
    return false;
  }
  std::string bytes;
  if (ReadWholeFile(*files, file, kMaxScriptBytes, bytes).Whole()) {
    text->assign(bytes.data(), strnlen(bytes.data(), bytes.size()));
    ok = true;
  }
  return ok;
}

std::string ScriptCachePath(const char* scriptPath) {
  if (!scriptPath) return {};
  // The name after the last separator of either kind: a script path from
  // game data must not lead the cache file out of cache/.
  const char* name = scriptPath;
  for (const char* at = scriptPath; *at; ++at)
    if (*at == '/' || *at == '\\') name = at + 1;
  if (!*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return {};
  std::string suffix = std::string("cache/") + name;
  if (suffix.size() >= 260) return {};
  return DataPath(suffix.c_str());
}

bool cScriptModule::BuildFromFile(const char* path) {
  const load_phases::Timer timer(load_phases::Phase::Scripts);
  if (!m_pContext) return false;
  asIScriptEngine* engine = m_pContext->GetEngine();
  if (engine != GetScriptEngine()) return false;
  std::string text;
  bool added = false;
  m_SourcePath = path ? path : "";
  // A refused name is neither read nor built, and leaves no byte code in
  // the cache.
  if (!AdmitScriptName(path)) {
    m_CachePath.clear();
    return false;
  }
  if (ReadScriptText(path, &text)) {
    if (text.size() > kScriptSourceLimit) {
      LogLine("Script \"" + m_SourcePath + "\" is not built: its " + std::to_string(text.size()) +
              " bytes are more than the " + std::to_string(kScriptSourceLimit) + " a script may hold");
      m_CachePath.clear();
      return false;
    }
    int line = 0;
    std::string why;
    if (!CheckScriptSource(text, &line, &why)) {
      LogLine("Script \"" + m_SourcePath + "\" is not built: line " + std::to_string(line) + " " + why + " (" +
              std::to_string(kScriptNameLimit) + " characters for a name, " + std::to_string(kScriptTokenLimit) +
              " for a number or text, " + std::to_string(kScriptLineLimit) + " for a line)");
      m_CachePath.clear();
      return false;
    }
    asIScriptModule* module = engine->GetModule(m_szName, asGM_CREATE_IF_NOT_EXISTS);
    added = module && module->AddScriptSection("global", text.c_str(), text.size(), 0) >= 0;
  }
  m_CachePath = ScriptCachePath(path);
  return added;
}

bool cScriptModule::Build() {
  const load_phases::Timer timer(load_phases::Phase::Scripts);
  asIScriptModule* module = GetEngineModule();
  if (!module) {
    // A module that never received a section builds as empty, as the
    // engine would make it on demand.
    if (!m_pContext || m_pContext->GetEngine() != GetScriptEngine()) return false;
    module = m_pContext->GetEngine()->GetModule(m_szName, asGM_ALWAYS_CREATE);
    if (!module) return false;
  }
  cScriptBuildErrors errors;
  int built = 0;
  {
    const cScriptErrorScope collect(errors);
    built = module->Build();
  }
  if (built != 0) {
    // A script that does not compile leaves its entities without their
    // behaviour: the log says which file and which line.
    std::string line =
        "Script \"" + (m_SourcePath.empty() ? std::string(m_szName) : m_SourcePath) + "\" does not compile";
    if (errors.any) line += ": line " + std::to_string(errors.row) + ": " + errors.text;
    LogLine(line);
    return false;
  }
  // Global variables are set up by running script code: in the module's own
  // context, under the line budget and the memory limit of every call.
  cScriptBuildErrors initErrors;
  m_Budget.left = kScriptLineBudget;
  m_Memory.Reset();
  int initialized = 0;
  {
    const cScriptErrorScope collect(initErrors);
    const cAllocationMeterScope metered(&m_Memory);
    initialized = module->ResetGlobalVars(m_pContext);
  }
  if (m_Memory.Refused()) m_bOutOfMemory = true;
  if (initialized < 0 || m_Budget.spent || m_bOutOfMemory) {
    std::string line = Describe() + " could not set up its global variables";
    if (m_Budget.spent)
      line += ": ran more than " + std::to_string(kScriptLineBudget) + " lines";
    else if (m_bOutOfMemory)
      line += ": ran out of memory";
    else if (initErrors.any)
      line += ": line " + std::to_string(initErrors.row) + ": " + initErrors.text;
    LogLine(line);
    return false;
  }
  if (!m_CachePath.empty()) {
    // Saved after the build: before it the module holds no code to save.
    // Nothing reads the cache back, so a failed save changes nothing, and
    // the save is never flushed: a load builds dozens of scripted entities,
    // and two flushes for each made loads markedly slower. The engine hands
    // its byte code over in thousands of pieces of a few bytes; gathered
    // first, the file takes them in one write. A new file moved into place,
    // so a link at the name (left there or planted) is never written
    // through.
    cByteCodeBlock block;
    module->SaveByteCode(&block);
    ReplaceUnreadFile(g_App.m_pFileInterface, m_CachePath.c_str(), [&block](cFileInterface& files, FileHandle file) {
      if (block.bytes.size() > static_cast<size_t>(INT_MAX)) return false;
      int count = static_cast<int>(block.bytes.size());
      return count == 0 ||
             (files.Write(file, block.bytes.data(), &count) && count == static_cast<int>(block.bytes.size()));
    });
  }
  return true;
}

int cScriptModule::GetFunctionId(const char* declaration) const {
  asIScriptEngine* engine = GetScriptEngine();
  if (!engine) return -1;
  asIScriptModule* module = GetEngineModule();
  if (!module) return asNO_MODULE;
  asIScriptFunction* function = module->GetFunctionByDecl(declaration);
  return function ? function->GetId() : asNO_FUNCTION;
}

int cScriptModule::Prepare(int functionId) {
  if (!m_pContext) return asNO_FUNCTION;
  // A module whose call ran out of its budget or its memory is not called
  // again.
  if (m_Budget.spent || m_bOutOfMemory) return asCONTEXT_NOT_PREPARED;
  asIScriptFunction* function = m_pContext->GetEngine()->GetFunctionById(functionId);
  if (!function) return asNO_FUNCTION;
  const int prepared = m_pContext->Prepare(function);
  if (prepared == 0) m_Budget.left = kScriptLineBudget;
  return prepared;
}

std::string cScriptModule::Describe() const {
  return "Script \"" + (m_SourcePath.empty() ? std::string(m_szName) : m_SourcePath) + "\"";
}

int cScriptModule::Execute() {
  if (!m_pContext) return asCONTEXT_NOT_PREPARED;
  const asIScriptFunction* function = m_pContext->GetFunction();
  const std::string name = function && function->GetName() ? function->GetName() : "?";
  m_Memory.Reset();
  int result = 0;
  {
    const cAllocationMeterScope metered(&m_Memory);
    result = m_pContext->Execute();
  }
  if (m_Budget.spent) {
    LogLine(Describe() + ": \"" + name + "\" ran more than " + std::to_string(kScriptLineBudget) +
            " lines in one call and was stopped; the script is not called again");
  } else if (result == asEXECUTION_EXCEPTION && m_Memory.Refused()) {
    m_bOutOfMemory = true;
    LogLine(Describe() + ": \"" + name + "\" " + DescribeFault(m_pContext) + "ran out of memory (more than " +
            std::to_string(kScriptCallMemoryLimit >> 20) + " MB in one call); the script is not called again");
  } else if (result == asEXECUTION_EXCEPTION && !m_bFaultLogged) {
    // A fault in update would recur every frame: the first tells what is
    // wrong, the rest would only flood the log.
    m_bFaultLogged = true;
    const char* what = m_pContext->GetExceptionString();
    LogLine(Describe() + ": \"" + name + "\" " + DescribeFault(m_pContext) + "failed: " + (what ? what : "?") +
            "; later faults of this script are not logged");
  }
  return result;
}

bool cScriptModule::ExecuteString(const char* text) {
  if (!m_pContext || !text) return false;
  asIScriptEngine* engine = m_pContext->GetEngine();
  if (engine != GetScriptEngine()) return false;
  int line = 0;
  std::string why;
  if (!CheckScriptSource(text, &line, &why)) {
    LogLine("Script line not run: line " + std::to_string(line) + " " + why);
    return false;
  }
  asIScriptModule* module = engine->GetModule(m_szName, asGM_CREATE_IF_NOT_EXISTS);
  if (!module) return false;
  // A context of its own, so a line may run while this module's context is
  // busy (the console's Execute from inside an entered line); it has a
  // budget of its own too.
  asIScriptContext* context = engine->CreateContext();
  if (!context) return false;
  cScriptLineBudget budget;
  context->SetLineCallback(asFUNCTION(CountLine), &budget, asCALL_CDECL);
  cAllocationMeter memory(kScriptCallMemoryLimit);
  int result = 0;
  {
    const cAllocationMeterScope metered(&memory);
    result = AngelScript::ExecuteString(engine, text, module, context);
  }
  context->Release();
  if (budget.spent) LogLine("Script line stopped: it ran more than " + std::to_string(kScriptLineBudget) + " lines");
  if (memory.Refused())
    LogLine("Script line stopped: it ran out of memory (more than " + std::to_string(kScriptCallMemoryLimit >> 20) +
            " MB)");
  return result == 0;
}

bool cScriptModule::ExecuteFile(const char* path) {
  if (!m_pContext) return false;
  std::string text;
  if (!ReadScriptText(path, &text)) return false;
  return ExecuteString(text.c_str());
}
