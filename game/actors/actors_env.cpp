#include "game/actors/actors_env.h"

#include "game/app/service_slot.h"

namespace ActorsEnv {
namespace {

// What the actors get before start-up installs the running game's services:
// every call counts as one of an unconnected hook and answers the empty
// value, so a class run without the wiring still behaves and says what it
// missed.
constexpr char kArea[] = "ActorsEnv";

class cUnconnected final : public tUnconnected<Services, kArea> {
 public:
  bool PlayerControls(float&, float&) override { return Unconnected(__func__), false; }
  int PlayerBarrelCount() override { return Unconnected(__func__), 0; }
  void AimRocket(VisBaseEntity_cl*, const VisVector_cl&, float) override { Unconnected(__func__); }
};

cUnconnected g_Unconnected;
tServiceSlot<Services> g_Slot(g_Unconnected);

}  // namespace

void Install(Services* services) { g_Slot.Install(services); }
Services& Get() { return g_Slot.Get(); }
bool Installed() { return g_Slot.Installed(); }
void Reset() { g_Slot.Reset(); }

}  // namespace ActorsEnv
