#include "game/actors/actors_env.h"

namespace ActorsEnv {

Hooks& Get() {
  static Hooks hooks;
  return hooks;
}

void ResetForTesting() { Get() = Hooks{}; }

}  // namespace ActorsEnv
