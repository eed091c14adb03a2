#include "game/main/actor_wiring.h"

#include "game/actors/actors_env.h"
#include "game/actors/playfield.h"
#include "game/app/scripts/script_object.h"
#include "game/entities/entity_script_host.h"
#include "game/player/player_helicopter.h"
#include "game/player/rocket_entity.h"
#include "game/screens/ingame_screen.h"
#include "platform/engine/game.h"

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

// The lanes the script Object keeps to: a car keeps between the car
// barriers, everything else between the plain ones.
void ConnectEntityEffects() {
  SetScriptBarrierFn([](VisBaseEntity_cl* entity, float y, float& left, float& right) {
    static const int carClass = VisGame_cl::GetClassID("cCarEntity");
    if (carClass >= 0 && entity->GetClassIdField() == carClass)
      cCarBarrierEntity::GetCarBarrierLimits(y, left, right);
    else
      cBarrierEntity::GetBarrierLimits(y, left, right);
  });
}
