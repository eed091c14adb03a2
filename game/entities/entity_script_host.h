#pragma once
// Entity scripts over the application's script host: one module with its
// context and one script Object per scripted record.
#include "game/entities/entity_script.h"

// The factory behind the entity services' CreateScript.
cEntityScript* CreateHostedEntityScript(VisBaseEntity_cl* entity);
