#include "game/app/scripts/script_module.h"

#include <angelscript/scripthelper.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "game/app/app_globals.h"
#include "plugins/api/file_handle_guard.h"
#include "plugins/api/file_interface.h"
#include "game/app/paths.h"
#include "game/app/scripts/script_code_stream.h"
#include "game/app/scripts/script_host.h"

using namespace AngelScript;

cScriptModule::cScriptModule() {
  AcquireScriptEngine();
  m_bHoldsEngine = true;
  if (asIScriptEngine* engine = GetScriptEngine()) {
    ++g_ScriptModuleCounter;
    std::snprintf(m_szName, sizeof(m_szName), "%08x", g_ScriptModuleCounter);
    m_pContext = engine->CreateContext();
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

bool ReadScriptText(const char* path, std::string* text) {
  cFileInterface* files = g_App.m_pFileInterface;
  if (!files || !path || !text) return false;
  const cFileHandleGuard guard(*files, path, FILE_ACCESS_READ, FILE_OPEN_EXISTING);
  const FileHandle file = guard.Get();
  if (!file) return false;
  bool ok = false;
  const int size = files->GetSize(file);
  if (size >= 0 && size < INT_MAX) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(size) + 1]());
    if (buffer) {
      int count = size;
      if (files->Read(file, buffer.get(), &count) && count == size) {
        text->assign(buffer.get(), strnlen(buffer.get(), static_cast<size_t>(size)));
        ok = true;
      }
    }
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
  if (!m_pContext) return false;
  asIScriptEngine* engine = m_pContext->GetEngine();
  if (engine != GetScriptEngine()) return false;
  std::string text;
  bool added = false;
  if (ReadScriptText(path, &text)) {
    asIScriptModule* module = engine->GetModule(m_szName, asGM_CREATE_IF_NOT_EXISTS);
    added = module && module->AddScriptSection("global", text.c_str(), text.size(), 0) >= 0;
  }
  m_CachePath = ScriptCachePath(path);
  return added;
}

bool cScriptModule::Build() {
  asIScriptModule* module = GetEngineModule();
  if (!module) {
    // A module that never received a section builds as empty, as the
    // engine would make it on demand.
    if (!m_pContext || m_pContext->GetEngine() != GetScriptEngine()) return false;
    module = m_pContext->GetEngine()->GetModule(m_szName, asGM_ALWAYS_CREATE);
    if (!module) return false;
  }
  if (module->Build() != 0) return false;
  if (!m_CachePath.empty()) {
    // Saved after the build: before it the module holds no code to save.
    // Nothing reads the cache back, so a failed save changes nothing.
    cScriptCodeStream stream(m_CachePath.c_str(), FILE_ACCESS_WRITE, FILE_OPEN_REWRITE);
    module->SaveByteCode(&stream);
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
  asIScriptFunction* function = m_pContext->GetEngine()->GetFunctionById(functionId);
  if (!function) return asNO_FUNCTION;
  return m_pContext->Prepare(function);
}

bool cScriptModule::ExecuteString(const char* text) {
  if (!m_pContext || !text) return false;
  asIScriptEngine* engine = m_pContext->GetEngine();
  if (engine != GetScriptEngine()) return false;
  asIScriptModule* module = engine->GetModule(m_szName, asGM_CREATE_IF_NOT_EXISTS);
  if (!module) return false;
  // A context of its own, so a line may run while this module's context is
  // busy (the console's Execute from inside an entered line).
  return AngelScript::ExecuteString(engine, text, module, nullptr) == 0;
}

bool cScriptModule::ExecuteFile(const char* path) {
  if (!m_pContext) return false;
  std::string text;
  if (!ReadScriptText(path, &text)) return false;
  return ExecuteString(text.c_str());
}
