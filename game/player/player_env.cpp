#include "game/player/player_env.h"

namespace PlayerEnv {
namespace {
Services g_Defaults;
Services* g_pServices = &g_Defaults;
}  // namespace

void Set(Services* services) { g_pServices = services ? services : &g_Defaults; }
Services& Get() { return *g_pServices; }

}  // namespace PlayerEnv
