#include "platform/engine/application.h"

#include "platform/engine/game.h"
#include "platform/engine/render_journal.h"
#include "platform/engine/vision.h"

void IVisRenderLoop_cl::OpenFrame() { render_journal::Record("RenderLoop.Open"); }
void IVisRenderLoop_cl::OnDoRenderLoop(void*) {
  auto* ctx = VisRenderContext_cl::GetCurrentContext();
  render_journal::Record(std::string("RenderLoop.Render ") + (ctx ? ctx->GetName() : "none"));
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
