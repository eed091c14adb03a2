#pragma once
// The one script engine of the game, shared by counting its holders: the
// start-up code holds one reference until shutdown, and every script module
// holds one from its creation until it is discarded.
#include <angelscript.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class cScriptModule;

// How deep script functions may call one another; a deeper call raises the
// script exception "Stack overflow". The engine grows a context's call
// stack a few frames at a time, copying it whole each time, so the first
// overflow of a context costs the square of this depth: at 10,000 that
// held the frame for seconds, at 1,000 it takes milliseconds.
constexpr AngelScript::asPWORD kScriptCallDepthLimit = 1000;

// How many script lines one call into a script may run. A call that would
// run more (a loop that never ends) is aborted, so a broken script cannot
// hold the game; its module is not called again.
constexpr int kScriptLineBudget = 100000;
// What is left of one call's budget, and whether a call spent it.
struct cScriptLineBudget {
  int left = kScriptLineBudget;
  bool spent = false;
};

// How much one call into a script may allocate (strings, the game's own
// work on its behalf). The allocation past it fails in the script, and the
// script is not called again: a string doubled in a loop would otherwise
// take the machine's memory.
constexpr std::size_t kScriptCallMemoryLimit = std::size_t{64} << 20;

// The longest name, number or quoted text, and the longest line (without
// comments), a script source may hold. The engine's compiler cannot word
// a message about longer ones and crashes, so such sources are refused
// before they are built.
constexpr std::size_t kScriptTokenLimit = 128;
constexpr std::size_t kScriptLineLimit = 512;
// Names are held shorter still: the compiler stops the whole program (a
// failed assertion inside it) on a type named with 100 characters or more.
constexpr std::size_t kScriptNameLimit = 99;
// The largest script source built. The compiler's time grows faster than
// the source (a few megabytes of globals take minutes), and the game's own
// scripts are a few kilobytes; a larger file is refused before it is built.
constexpr std::size_t kScriptSourceLimit = std::size_t{256} << 10;

// While a build is collecting, the first error message of the compiler is
// kept here: its row and text.
struct cScriptBuildErrors {
  int row = 0;
  std::string text;
  bool any = false;
};
// Collects into errors until the returned scope ends (nested scopes: the
// innermost collects).
class cScriptErrorScope {
 public:
  explicit cScriptErrorScope(cScriptBuildErrors& errors);
  ~cScriptErrorScope();
  cScriptErrorScope(const cScriptErrorScope&) = delete;
  cScriptErrorScope& operator=(const cScriptErrorScope&) = delete;

 private:
  cScriptBuildErrors* m_pPrevious;
};

extern AngelScript::asIScriptEngine* g_pScriptEngine;
extern int32_t g_ScriptEngineRefCount;
// Module names are made from this counter; it is never reset.
extern uint32_t g_ScriptModuleCounter;
// The live modules in creation order. The host never frees a module.
std::vector<cScriptModule*>& ScriptModules();

// Creates the engine (with the string type, the call depth limit and the
// message routing above) when
// nobody holds it yet; true when an engine exists afterwards. Every call is
// one more reference.
bool AcquireScriptEngine();
// Gives one reference back; the last one releases the engine. Always true.
bool ReleaseScriptEngine();
AngelScript::asIScriptEngine* GetScriptEngine();

// The in-game screen lets go of every listed module's engine reference when
// it is left, and empties the list. Each module's reference is given back
// once only: a module released here does not release again when its owner
// discards it later.
void ReleaseListedScriptModules();
