#pragma once
// Test controls of the infantry classes: their statics live for the
// program run (sound slots, death counters, aim sequences, the boss voice
// time), so each test starts them afresh.
#include "game/actors/enemy_rebels.h"
#include "game/actors/enemy_stingers.h"

namespace InfantryTesting {
// Sound slots -1, death counters 0, aim sequences unknown, no boss voice
// time yet.
void ResetStatics();
cInfantrySounds& RebelSounds();
cInfantrySounds& RoofSounds();
int* BossVoices();
cLaunchSounds& StingerSounds();
cLaunchSounds& StingerRoofSounds();
}  // namespace InfantryTesting
