#include "platform/engine/application.h"

#include "platform/engine/context.h"
#include "platform/engine/game.h"
#include "platform/engine/render_journal.h"
#include "platform/engine/render_loop.h"
#include "platform/engine/vision.h"

void IVisRenderLoop_cl::OpenFrame() { render_journal::Record("RenderLoop.Open"); }
void IVisRenderLoop_cl::OnDoRenderLoop(void*) {
  auto* ctx = VisRenderContext_cl::GetCurrentContext();
  if (render_journal::Recording())
    render_journal::Record(std::string("RenderLoop.Render ") + (ctx ? ctx->GetName() : "none"));
  // Called once for a table of a single context, the engine's loop hands
  // that context to its own loop (the game's scene view with its glow), as
  // it does context by context when there are more.
  static bool handingOver = false;
  VisContextTable_cl& table = Vision::Contexts;
  if (!handingOver && table.GetContextCount() == 1) {
    VisRenderContext_cl* only = nullptr;
    int slot = 0;
    for (; slot < VisContextTable_cl::kSlots && !only; ++slot) only = table.GetContext(slot);
    --slot;
    if (!only || !(table.GetActiveMask() & (1u << slot))) return;
    IVisRenderLoop_cl* own = only->GetRenderLoop();
    if (own && own != this) {
      handingOver = true;
      only->Activate();
      own->OnDoRenderLoop(nullptr);
      handingOver = false;
      return;
    }
    // The sole context is the one drawn, whichever was current before.
    if (ctx != only) {
      only->Activate();
      ctx = only;
    }
  }
  // This loop draws an active context of the table itself, so what hangs
  // on the render hooks (a backdrop behind the scene) shows without a loop
  // of the game's too.
  bool inTable = false;
  for (int slot = 0; slot < VisContextTable_cl::kSlots && !inTable; ++slot)
    inTable = ctx && table.GetContext(slot) == ctx && (table.GetActiveMask() & (1u << slot));
  if (!inTable) return;
  for (int hook : kSceneRenderHooks) Vision::Callbacks.OnRenderHook.TriggerCallbacks(hook);
}

void IVisRenderLoop_cl::CloseFrame() { render_journal::Record("RenderLoop.Close"); }

IVisApp_cl::IVisApp_cl(const char* name) : m_Name(name ? name : "") {}
IVisApp_cl::~IVisApp_cl() = default;

void IVisApp_cl::OnEngineEvent(int, float, const char*) {}

VisBaseEntity_cl* IVisApp_cl::CreateEntityByName(const char* className) {
  return Vision::Game.CreateEntity(className, VisVector_cl(0, 0, 0));
}

IVisRenderLoop_cl* IVisApp_cl::GetAppRenderLoop() {
  static IVisRenderLoop_cl engineLoop;
  return m_pRenderLoop ? m_pRenderLoop : &engineLoop;
}

void IVisApp_cl::SetPhysicsModule(IVisPhysicsModule_cl* module) {
  if (m_pPhysics) m_pPhysics->OnDeInitPhysics();
  m_pPhysics = module;
  if (m_pPhysics) m_pPhysics->OnInitPhysics();
}
