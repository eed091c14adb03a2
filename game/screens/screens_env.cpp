/*
 * Keeps the slot through which the menus reach the installed game services, falling back to a
 * default object while none are installed.
 */
#include "game/screens/screens_env.h"

#include "game/app/service_slot.h"

namespace ScreensEnv {
namespace {

constexpr char kArea[] = "ScreensEnv";

class cUnconnected final : public tUnconnected<Services, kArea> {
 public:
  // Reports the call, then returns null, so no mission starts.
  cScreen* CreateGameScreen(const char*) override { return Unconnected(__func__), nullptr; }
};

cUnconnected g_Unconnected;
tServiceSlot<Services> g_Slot(g_Unconnected);

}  // namespace

void Install(Services* services) { g_Slot.Install(services); }
Services& Get() { return g_Slot.Get(); }
bool Installed() { return g_Slot.Installed(); }
void Reset() { g_Slot.Reset(); }

}  // namespace ScreensEnv
