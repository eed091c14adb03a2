/*
 * Refuses null, either slash and any double dot, even inside a name such as "a..b".
 */
#include "game/screens/campaign_name.h"

#include <cstring>

bool IsSafeCampaignName(const char* name) {
  if (!name) return false;
  if (std::strpbrk(name, "/\\")) return false;
  return std::strstr(name, "..") == nullptr;
}
