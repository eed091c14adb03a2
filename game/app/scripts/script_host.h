#pragma once
// The one script engine of the game, shared by counting its holders: the
// start-up code holds one reference until shutdown, and every script module
// holds one from its creation until it is discarded.
#include <angelscript.h>

#include <cstdint>
#include <vector>

class cScriptModule;

// How deep script functions may call one another; a deeper call raises the
// script exception "Stack overflow".
constexpr AngelScript::asPWORD kScriptCallDepthLimit = 10000;

extern AngelScript::asIScriptEngine* g_pScriptEngine;
extern int32_t g_ScriptEngineRefCount;
// Module names are made from this counter; it is never reset.
extern uint32_t g_ScriptModuleCounter;
// The live modules in creation order. The host never frees a module.
std::vector<cScriptModule*>& ScriptModules();

// Creates the engine (with the string type and the call depth limit) when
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
