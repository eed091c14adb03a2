#include "game/entities/world_queries.h"

namespace {

cEmptyWorldQueries g_EmptyWorld;
cWorldQueries* g_pQueries = &g_EmptyWorld;

}  // namespace

namespace WorldQueries {

void Install(cWorldQueries* queries) { g_pQueries = queries ? queries : &g_EmptyWorld; }
cWorldQueries& Get() { return *g_pQueries; }
bool Installed() { return g_pQueries != &g_EmptyWorld; }
void Reset() { Install(nullptr); }

}  // namespace WorldQueries
