#include "game/actors/actors_env.h"

#include "game/app/hook_defaults.h"

namespace ActorsEnv {
namespace {

// What the actors get before start-up installs the running game's services:
// every call counts as one of an unconnected hook and answers the empty
// value, so a class run without the wiring still behaves and says what it
// missed.
class cUnconnected final : public Services {
 public:
  bool PlayerControls(float&, float&) override { return Called(), false; }
  int PlayerBarrelCount() override { return Called(), 0; }
  void AimRocket(VisBaseEntity_cl*, const VisVector_cl&, float) override { Called(); }

 private:
  static void Called() { HookDefaults::Called("ActorsEnv", "Services"); }
};

cUnconnected g_Unconnected;
Services* g_pServices = &g_Unconnected;

}  // namespace

void Install(Services* services) { g_pServices = services ? services : &g_Unconnected; }
Services& Get() { return *g_pServices; }
bool Installed() { return g_pServices != &g_Unconnected; }
void Reset() { Install(nullptr); }

}  // namespace ActorsEnv
