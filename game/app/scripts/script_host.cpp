#include "game/app/scripts/script_host.h"

#include <angelscript/scriptstdstring.h>

#include "game/app/scripts/script_console.h"
#include "game/app/scripts/script_module.h"

using namespace AngelScript;

asIScriptEngine* g_pScriptEngine = nullptr;
int32_t g_ScriptEngineRefCount = 0;
uint32_t g_ScriptModuleCounter = 0;

namespace {
cScriptBuildErrors* g_pCollecting = nullptr;

void RouteScriptMessage(const asSMessageInfo* info, void*) {
  if (!info) return;
  if (g_pCollecting && info->type == asMSGTYPE_ERROR && !g_pCollecting->any) {
    g_pCollecting->any = true;
    g_pCollecting->row = info->row;
    g_pCollecting->text = info->message ? info->message : "";
  }
  // Besides a build's own error report, the developer console prints them.
  cScriptConsole::CompilerMessage(*info);
}
}  // namespace

cScriptErrorScope::cScriptErrorScope(cScriptBuildErrors& errors) : m_pPrevious(g_pCollecting) {
  g_pCollecting = &errors;
}
cScriptErrorScope::~cScriptErrorScope() { g_pCollecting = m_pPrevious; }

std::vector<cScriptModule*>& ScriptModules() {
  // Built on first use, so modules of objects constructed before the entry
  // function still find the list.
  static std::vector<cScriptModule*> modules;
  return modules;
}

bool AcquireScriptEngine() {
  if (g_ScriptEngineRefCount <= 0) {
    g_ScriptEngineRefCount = 0;
    if (!g_pScriptEngine) {
      g_pScriptEngine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
      if (g_pScriptEngine) {
        // Without a limit a runaway recursion grows the script stack until
        // memory runs out; with it the call ends in a script exception.
        g_pScriptEngine->SetEngineProperty(asEP_MAX_CALL_STACK_SIZE, kScriptCallDepthLimit);
        // Global variables are set up by the module's own context, which
        // holds the line budget: a global whose initialiser never returns
        // must not hold the build.
        g_pScriptEngine->SetEngineProperty(asEP_INIT_GLOBAL_VARS_AFTER_BUILD, false);
        g_pScriptEngine->SetMessageCallback(asFUNCTION(RouteScriptMessage), nullptr, asCALL_CDECL);
        RegisterStdString(g_pScriptEngine);
      }
    }
  }
  ++g_ScriptEngineRefCount;
  return g_pScriptEngine != nullptr;
}

bool ReleaseScriptEngine() {
  // A release without a matching acquire must not take the engine from a
  // holder that still counts on it.
  if (g_ScriptEngineRefCount <= 0) return true;
  if (--g_ScriptEngineRefCount == 0 && g_pScriptEngine) {
    asIScriptEngine* engine = g_pScriptEngine;
    g_pScriptEngine = nullptr;
    engine->ShutDownAndRelease();
  }
  return true;
}

asIScriptEngine* GetScriptEngine() { return g_pScriptEngine; }

void ReleaseListedScriptModules() {
  std::vector<cScriptModule*>& modules = ScriptModules();
  for (cScriptModule* module : modules) module->GiveBackEngineReference();
  modules.clear();
}
