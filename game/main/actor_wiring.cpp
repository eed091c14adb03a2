#include "game/main/actor_wiring.h"

#include "game/actors/actors_env.h"
#include "game/player/player_helicopter.h"
#include "game/player/rocket_entity.h"
#include "game/screens/ingame_screen.h"

namespace {

// The actors' own services answered from the running game: the in-game
// screen's player helicopter and the enemy rocket. Between missions the
// helicopter's answers are empty.
class cRunningActorServices final : public ActorsEnv::Services {
 public:
  bool PlayerControls(float& horizontal, float& vertical) override {
    cPlayerHelicopterEntity* h = cGameScreen::RunningHelicopter();
    if (!h) return false;
    horizontal = h->GetControlX();
    vertical = h->GetControlY();
    return true;
  }
  int PlayerBarrelCount() override {
    cPlayerHelicopterEntity* h = cGameScreen::RunningHelicopter();
    return h ? h->GetBarrelCount() : 0;
  }
  void AimRocket(VisBaseEntity_cl* rocket, const VisVector_cl& direction, float damageFactor) override {
    if (auto* r = dynamic_cast<cRocketEntity*>(rocket)) {
      r->LookAt(direction);
      r->SetDamageScale(damageFactor);
    }
  }
};

}  // namespace

void ConnectActorServices() {
  static cRunningActorServices services;
  ActorsEnv::Install(&services);
}
