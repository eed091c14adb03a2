/*
 * Drives an entity's four script hooks through AngelScript. Load builds the module and turns the
 * hook declarations into function ids, which stay at -1 until then. Each hook method hands its id
 * and a small argument setter to the shared Call, which passes the script Object first and then
 * executes. Bind must point that Object at the live entity before a hook runs.
 */
#include "game/entities/entity_script_host.h"

#include <memory>
#include <string>
#include <utility>

#include "game/app/scripts/script_host.h"
#include "game/app/scripts/script_module.h"
#include "game/app/scripts/script_object.h"
#include "game/entities/script_object_world.h"
#include "platform/engine/vision.h"

using namespace AngelScript;

namespace {

// Parameter order fixes the indices the hook methods set: the Object is 0, the float or message id
// 1, and onmessage's a and b are 2 and 3.
constexpr const char* kInitDecl = "void init(Object &in,float)";
constexpr const char* kDeInitDecl = "void deinit(Object &in)";
constexpr const char* kUpdateDecl = "void update(Object &in,float)";
constexpr const char* kOnMessageDecl = "void onmessage(Object &in,int,int,int)";

class cHostedEntityScript : public cEntityScript {
 public:
  explicit cHostedEntityScript(VisBaseEntity_cl* entity) : m_Object(entity), m_Ref(&m_Object) {
    UpdateScriptBarriers(m_Object);
  }

  bool Load(const char* path) override {
    // Clearing the ids first means a failed reload leaves each hook refused, not pointing at a
    // function of the earlier build.
    m_iInit = m_iDeInit = m_iUpdate = m_iOnMessage = -1;
    if (!m_Module.GetContext() || !path) return false;
    if (!m_Module.BuildFromFile(path) || !m_Module.Build()) return false;
    m_iInit = m_Module.GetFunctionId(kInitDecl);
    m_iDeInit = m_Module.GetFunctionId(kDeInitDecl);
    m_iUpdate = m_Module.GetFunctionId(kUpdateDecl);
    m_iOnMessage = m_Module.GetFunctionId(kOnMessageDecl);
    // A script without init or update builds, and its entity then stands
    // still: most often a misspelt declaration, so the log says which.
    std::string missing;
    // With both missing, the log line ends: has no "void init(Object &in,float)" and no "void
    // update(Object &in,float)". A missing deinit or onmessage is not reported.
    for (const auto& [id, decl] : {std::pair{m_iInit, kInitDecl}, std::pair{m_iUpdate, kUpdateDecl}})
      if (id < 0) missing += std::string(missing.empty() ? " has no \"" : " and no \"") + decl + "\"";
    if (!missing.empty()) Vision::Error.Log((m_Module.Describe() + missing).c_str());
    return true;
  }
  bool IsValid() const override { return m_Module.GetContext() != nullptr; }
  void Bind(VisBaseEntity_cl* entity) override {
    m_Object.m_pEntity = entity;
    UpdateScriptBarriers(m_Object);
  }

  bool CallInit(float health) override {
    return Call(m_iInit, [&](asIScriptContext* c) { return c->SetArgFloat(1, health); });
  }
  bool CallUpdate(float frameTime) override {
    return Call(m_iUpdate, [&](asIScriptContext* c) { return c->SetArgFloat(1, frameTime); });
  }
  bool CallOnMessage(int id, int a, int b) override {
    return Call(m_iOnMessage, [&](asIScriptContext* c) {
      // The first failing setter's code is kept and the later ones are skipped. The casts keep the
      // bit pattern, so a negative a or b survives.
      int r = c->SetArgDWord(1, static_cast<asDWORD>(id));
      if (r == 0) r = c->SetArgDWord(2, static_cast<asDWORD>(a));
      if (r == 0) r = c->SetArgDWord(3, static_cast<asDWORD>(b));
      return r;
    });
  }
  bool CallDeInit() override {
    return Call(m_iDeInit, [](asIScriptContext*) { return 0; });
  }
  cTerrainObjectInstance** TargetSlot() override { return &m_Object.m_pTargetInstance; }

 private:
  // Prepare, the Object, the further arguments, Execute: each step must
  // succeed. A busy context (a hook that sends its own entity a message)
  // refuses at Prepare, so the nested call does not happen.
  template <class F>
  bool Call(int id, F args) {
    asIScriptContext* ctx = m_Module.GetContext();
    if (!ctx || id < 0) return false;
    if (m_Module.Prepare(id) != 0) return false;
    if (ctx->SetArgObject(0, &m_Ref) != 0) return false;
    if (args(ctx) != 0) return false;
    // A script that suspends or throws an exception also counts as a failed call.
    return m_Module.Execute() == asEXECUTION_FINISHED;
  }

  // Members are destroyed in reverse, so m_Ref goes before the m_Object it was built on, and the
  // module goes last.
  cScriptModule m_Module;
  cScriptObject m_Object;
  cScriptObjectRef m_Ref;
  int m_iInit = -1;
  int m_iDeInit = -1;
  int m_iUpdate = -1;
  int m_iOnMessage = -1;
};

}  // namespace

cEntityScript* CreateHostedEntityScript(VisBaseEntity_cl* entity) { return new cHostedEntityScript(entity); }
