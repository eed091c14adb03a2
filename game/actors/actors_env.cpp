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
  void DamagePlayer(double) override { Called(); }

  void MuzzleFlash(const VisVector_cl&, const VisVector_cl&, float, std::uint32_t, int) override { Called(); }
  void FireBurst(const VisVector_cl&, float, int) override { Called(); }
  void ExplosionBurst(const VisVector_cl&, float, int, bool) override { Called(); }
  void ExplosionInBox(const VisBoundingBox_cl&, int, int) override { Called(); }
  void Sparkle(const VisVector_cl&, const VisVector_cl&) override { Called(); }
  void DamageSmoke(const VisVector_cl&, float) override { Called(); }

  float CameraShake() override { return Called(), 0.0f; }
  void SetCameraShake(float) override { Called(); }

  int GetEffect(const char*, std::uint32_t, int) override { return Called(), -1; }
  void RegisterHandle(int*) override { Called(); }
  void PlayEffect(int, bool) override { Called(); }
  void StopEffect(int) override { Called(); }

  void RequestRadio(int, float, int) override { Called(); }

  void AimRocket(VisBaseEntity_cl*, const VisVector_cl&, float) override { Called(); }
  VisEffect_cl* LightEffect(bool, bool) override { return Called(), nullptr; }

  bool GetGauge(eGauge, double&, double&) override { return Called(), false; }
  void SetGauge(eGauge, double) override { Called(); }
  bool HostagesOnBoard(int&) override { return Called(), false; }
  void SetHostagesOnBoard(int) override { Called(); }
  void AddHostageRescued() override { Called(); }
  void AddMissionTime(float) override { Called(); }
  bool Score(std::int32_t&) override { return Called(), false; }
  void SetScore(std::int32_t) override { Called(); }
  void SetPrimaryFailed() override { Called(); }
  void SetSecondaryFailed() override { Called(); }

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
