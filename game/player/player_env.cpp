#include "game/player/player_env.h"

#include "game/app/service_slot.h"

namespace PlayerEnv {
namespace {

// What the player's side gets before start-up installs the running game's
// services: each call says once that it is not connected and answers the
// empty value (no start position, no guns, no power-up, no name); what it
// was handed is left as it was.
constexpr char kArea[] = "PlayerEnv";

class cUnconnected final : public tUnconnected<Services, kArea> {
 public:
  VisVector_cl StartPosition() override { return Unconnected(__func__), VisVector_cl(); }
  bool PlayerHasMuzzle() override { return Unconnected(__func__), false; }
  bool PlayerHasRocketRack() override { return Unconnected(__func__), false; }
  void GetEnergy(double&, double&, double&) override { Unconnected(__func__); }
  void NoteHitBy(const std::string&) override { Unconnected(__func__); }
  void SetWeaponKind(int) override { Unconnected(__func__); }
  void ActivatePowerUp(int) override { Unconnected(__func__); }
  cPowerUpState PowerUp() override { return Unconnected(__func__), cPowerUpState(); }
  std::string HelicopterName() override { return Unconnected(__func__), std::string(); }
  VisVector_cl BulletImpact() override { return Unconnected(__func__), VisVector_cl(); }
  VisVector_cl BulletAim() override { return Unconnected(__func__), VisVector_cl(); }
  void AddHitPush(const VisVector_cl&) override { Unconnected(__func__); }
  void SetVolume(int, float) override { Unconnected(__func__); }
  void SetPan(int, float) override { Unconnected(__func__); }
  void SetGroupVolume(uint32_t, float) override { Unconnected(__func__); }
  void PlaySound(const char*) override { Unconnected(__func__); }
};

cUnconnected g_Unconnected;
tServiceSlot<Services> g_Slot(g_Unconnected);

}  // namespace

void Install(Services* services) { g_Slot.Install(services); }
Services& Get() { return g_Slot.Get(); }
bool Installed() { return g_Slot.Installed(); }
void Reset() { g_Slot.Reset(); }

}  // namespace PlayerEnv
