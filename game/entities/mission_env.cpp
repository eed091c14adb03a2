/*
 * Gives game code one access point to the running mission's services. Get returns whatever the
 * slot currently holds, which is g_Unconnected until Install puts other services there, and Reset
 * returns to it. The default's methods change no state of their own: each reports its name and,
 * where a result is due, returns an empty one.
 */
#include "game/entities/mission_env.h"

#include "game/app/service_slot.h"

namespace MissionEnv {
namespace {

// What the areas get before start-up installs the running game's services:
// every call counts as one of an unconnected hook and answers the empty
// value, so a class run without the wiring still behaves and says what it
// missed.
constexpr char kArea[] = "MissionEnv";

class cUnconnected final : public tUnconnected<Services, kArea> {
 public:
  // The comma operator reports first and then yields the value. __func__ names the enclosing
  // method, so moving the call into a shared helper would make the reports carry the helper's
  // name.
  bool HasPool(ePool) override { return Unconnected(__func__), false; }
  void MuzzleFlash(const VisVector_cl&, const VisVector_cl&, float, float, int) override { Unconnected(__func__); }
  void Explosion(const VisVector_cl&, bool) override { Unconnected(__func__); }
  void ExplosionBurst(const VisVector_cl&, float, int, bool) override { Unconnected(__func__); }
  void ExplosionInBox(const VisBoundingBox_cl&, int, int) override { Unconnected(__func__); }
  void FireBurst(const VisVector_cl&, float, int) override { Unconnected(__func__); }
  void Sparkle(const VisVector_cl&, const VisVector_cl&) override { Unconnected(__func__); }
  void DamageSmoke(const VisVector_cl&, float) override { Unconnected(__func__); }
  void Dust(const VisVector_cl&, float) override { Unconnected(__func__); }
  void Spray(const VisVector_cl&, const VisVector_cl&, float) override { Unconnected(__func__); }

  // Setting has no memory here: after SetCameraShake(5.0f) this still reads 0.
  float CameraShake() override { return Unconnected(__func__), 0.0f; }
  void SetCameraShake(float) override { Unconnected(__func__); }

  // -1 is the "no slot" value, so a caller can hand it on to Play or Stop without a check.
  int GetEffect(const char*, std::uint32_t, int) override { return Unconnected(__func__), -1; }
  void RegisterHandle(int*) override { Unconnected(__func__); }
  void Play(int, bool) override { Unconnected(__func__); }
  void Stop(int) override { Unconnected(__func__); }

  void RequestRadio(int, float, int) override { Unconnected(__func__); }

  // Both references are left unwritten, so a caller must test the result before using them. Score
  // and HostagesOnBoard behave the same way.
  bool GetGauge(eGauge, double&, double&) override { return Unconnected(__func__), false; }
  void SetGauge(eGauge, double) override { Unconnected(__func__); }
  void DamagePlayer(double) override { Unconnected(__func__); }

  bool Score(std::int32_t&) override { return Unconnected(__func__), false; }
  void SetScore(std::int32_t) override { Unconnected(__func__); }
  void AddScore(int) override { Unconnected(__func__); }
  bool HostagesOnBoard(int&) override { return Unconnected(__func__), false; }
  void SetHostagesOnBoard(int) override { Unconnected(__func__); }
  void AddHostageRescued() override { Unconnected(__func__); }
  void AddMissionTime(float) override { Unconnected(__func__); }
  void SetPrimaryFailed() override { Unconnected(__func__); }
  void SetSecondaryFailed() override { Unconnected(__func__); }

  void Killed(const char*) override { Unconnected(__func__); }
};

// Must stay above g_Slot, which is constructed from it: objects in one file are built in order and
// destroyed in reverse.
cUnconnected g_Unconnected;
tServiceSlot<Services> g_Slot(g_Unconnected);

}  // namespace

void Install(Services* services) { g_Slot.Install(services); }
// A reference kept across Install or Reset still names the earlier services, so fetch it again
// after a change.
Services& Get() { return g_Slot.Get(); }
bool Installed() { return g_Slot.Installed(); }
void Reset() { g_Slot.Reset(); }

}  // namespace MissionEnv
