/*
 * Forwards every call to one service slot, whose fallback, an empty world, is defined above it and
 * so initialised first.
 */
#include "game/entities/world_queries.h"

#include "game/app/service_slot.h"

namespace {

cEmptyWorldQueries g_EmptyWorld;
tServiceSlot<cWorldQueries> g_Slot("WorldQueries", g_EmptyWorld);

}  // namespace

namespace WorldQueries {

void Install(cWorldQueries* queries) { g_Slot.Install(queries); }
cWorldQueries& Get() { return g_Slot.Get(); }
bool Installed() { return g_Slot.Installed(); }
void Reset() { g_Slot.Reset(); }

}  // namespace WorldQueries
